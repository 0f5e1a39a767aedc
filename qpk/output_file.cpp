#include "qpk/output_file.h"

#include <filesystem>
#include <system_error>

#include "common/file.h"

namespace qpk {

namespace fs = std::filesystem;

namespace {

bool NameTaken(const std::string& path) {
  std::error_code ignored;
  return fs::symlink_status(path, ignored).type() != fs::file_type::not_found;
}

// A name beside path that nothing holds yet; a temporary file left by a killed run is never
// reused, since it might not be ours.
std::string FreeTemporaryName(const std::string& path) {
  for (int n = 0;; ++n) {
    std::string name = path + ".qpk-tmp";
    if (n > 0) name += std::to_string(n);
    if (!NameTaken(name)) return name;
  }
}

}  // namespace

Written WriteFileWhole(const std::string& path, bool replace,
                       const std::function<bool(const std::string&, std::string&)>& write,
                       std::string& error) {
  if (!replace && NameTaken(path)) return Written::kExists;
  if (replace && IsDirectory(path)) {
    error = "it is a directory";
    return Written::kFailed;
  }
  const std::string temporary = FreeTemporaryName(path);
  if (!write(temporary, error)) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return Written::kFailed;
  }
  std::error_code failure;
  if (replace) {
    fs::rename(temporary, path, failure);
  } else {
    // A hard link is made only where the name is free, so a file that appeared meanwhile is kept.
    fs::create_hard_link(temporary, path, failure);
    if (failure == std::errc::operation_not_permitted || failure == std::errc::not_supported) {
      // A file system without hard links: the name is looked at once more just before.
      failure.clear();
      if (NameTaken(path)) {
        failure = std::make_error_code(std::errc::file_exists);
      } else {
        fs::rename(temporary, path, failure);
      }
    }
    std::error_code ignored;
    if (failure == std::errc::file_exists) {
      fs::remove(temporary, ignored);
      return Written::kExists;
    }
    if (!failure) fs::remove(temporary, ignored);
  }
  if (failure) {
    error = failure.message();
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return Written::kFailed;
  }
  return Written::kDone;
}

Written WriteBytesWhole(const std::string& path, bool replace, const std::vector<uint8_t>& bytes,
                        std::string& error) {
  return WriteFileWhole(
      path, replace,
      [&bytes](const std::string& temporary, std::string& why) {
        common::File file;
        if (!file.Open(temporary, common::File::Mode::kCreateNew)) {
          why = "it cannot be created";
          return false;
        }
        const bool written = file.Write(bytes.data(), bytes.size());
        if (!file.Close() || !written) {
          why = "it cannot be written";
          return false;
        }
        return true;
      },
      error);
}

bool IsDirectory(const std::string& path) {
  std::error_code ignored;
  return fs::is_directory(path, ignored);
}

}  // namespace qpk
