#include "output_file.h"

#include "common/file.h"

namespace qpk {

namespace {

using common::NameTaken;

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
  if (replace && common::IsDirectory(path)) {
    error = "it is a directory";
    return Written::kFailed;
  }
  const std::string temporary = FreeTemporaryName(path);
  if (!write(temporary, error)) {
    common::RemoveFile(temporary);
    return Written::kFailed;
  }
  if (replace) {
    if (common::RenameFile(temporary, path, error)) return Written::kDone;
    common::RemoveFile(temporary);
    return Written::kFailed;
  }
  switch (common::RenameWithoutReplacing(temporary, path, error)) {
    case common::Renamed::kDone:
      return Written::kDone;
    case common::Renamed::kExists:
      common::RemoveFile(temporary);
      return Written::kExists;
    case common::Renamed::kFailed:
      break;
  }
  common::RemoveFile(temporary);
  return Written::kFailed;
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

}  // namespace qpk
