#include "host/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace host {

namespace {

char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

// As many links as Linux follows in one lookup (its MAXSYMLINKS) before it reports a loop.
constexpr int kMostLinks = 40;

// The directory part of path, with its slash; empty for a name in the working directory.
std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Whether the kernel, with its protection of links on, follows the link whose status is given
// for this process: see fs/namei.c's may_follow_link.
bool KernelFollows(const std::string& link, const struct stat& status) {
  if (status.st_uid == ::geteuid()) return true;
  const std::string directory = DirectoryOf(link);
  struct stat folder {};
  if (::stat(directory.empty() ? "." : directory.c_str(), &folder) != 0) return true;
  const bool open = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  return !open || folder.st_uid == status.st_uid;
}

}  // namespace

bool FollowLinks(const std::string& path, std::string& followed) {
  followed = path;
  for (int hop = 0; hop < kMostLinks; ++hop) {
    struct stat status {};
    if (::lstat(followed.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return true;
    if (!KernelFollows(followed, status)) {
      errno = EACCES;
      return false;
    }
    std::string target(static_cast<size_t>(status.st_size) + 1, '\0');
    ssize_t length = 0;
    // The link may change between lstat and readlink: read until the buffer is not filled.
    for (;;) {
      length = ::readlink(followed.c_str(), target.data(), target.size());
      if (length < 0) return true;
      if (static_cast<size_t>(length) < target.size()) break;
      target.resize(target.size() * 2);
    }
    target.resize(static_cast<size_t>(length));
    followed = !target.empty() && target[0] == '/' ? target : DirectoryOf(followed) + target;
  }
  return true;
}

std::string FindAsDos(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path asked(path);
  // The exact name wins, whatever it is (a dangling link included).
  if (fs::exists(fs::symlink_status(asked, error)) || asked.filename().empty()) return path;
  const fs::path directory = asked.has_parent_path() ? asked.parent_path() : fs::path(".");
  const std::string name = asked.filename().string();
  fs::directory_iterator entries(directory, error);
  if (error) return path;
  std::string found;
  int matches = 0;
  for (const fs::directory_entry& entry : entries) {
    const std::string candidate = entry.path().filename().string();
    if (!SameIgnoringAsciiCase(candidate, name)) continue;
    if (++matches > 1) return path;
    found = candidate;
  }
  if (matches == 0) return path;
  return (asked.has_parent_path() ? (asked.parent_path() / found) : fs::path(found)).string();
}

bool File::Identity(FileIdentity& identity) {
  struct stat status {};
  if (handle_ == nullptr || ::fstat(::fileno(handle_), &status) != 0) return false;
  identity = {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
  return true;
}

bool File::Identity(FileIdentity& identity, int64_t& regularSize) {
  struct stat status {};
  regularSize = -1;
  if (handle_ == nullptr || ::fstat(::fileno(handle_), &status) != 0) return false;
  identity = {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
  if (S_ISREG(status.st_mode)) regularSize = static_cast<int64_t>(status.st_size);
  return true;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = other.handle_;
    other.handle_ = nullptr;
  }
  return *this;
}

namespace {

// Set once at start-up by SetInstalledDataDirectory, before any file is opened.
std::string& InstalledDataDirectory() {
  static std::string directory;
  return directory;
}

// The installed file to read in place of path: only when path is relative and names nothing in the
// current directory, letter case aside (not even a broken link or a folder: whatever stands there
// is the user's).
std::string InstalledPathFor(const std::string& path) {
  const std::string& directory = InstalledDataDirectory();
  if (directory.empty() || path.empty() || path.front() == '/') return {};
  namespace fs = std::filesystem;
  std::error_code unknown;
  if (fs::symlink_status(path, unknown).type() != fs::file_type::not_found) return {};
  // Any spelling of the name, two of them too (which DOS would not open), is the user's.
  const fs::path asked(path);
  const fs::path folder = asked.has_parent_path() ? asked.parent_path() : fs::path(".");
  const std::string name = asked.filename().string();
  fs::directory_iterator entries(folder, unknown);
  if (unknown) return directory + "/" + path;
  for (const fs::directory_entry& entry : entries) {
    if (SameIgnoringAsciiCase(entry.path().filename().string(), name)) return {};
  }
  return directory + "/" + path;
}

// The file a name opens for reading: the installed show's in its place, then DOS's spelling of
// it. The exact name, where it stands, is what both give: one look at it, not one for each (a
// picture's every load opens the archive).
std::string PathToRead(const std::string& name) {
  std::error_code unknown;
  if (std::filesystem::exists(std::filesystem::symlink_status(name, unknown))) return name;
  const std::string installed = InstalledPathFor(name);
  return FindAsDos(installed.empty() ? name : installed);
}

}  // namespace

void SetInstalledDataDirectory(std::string directory) {
  InstalledDataDirectory() = std::move(directory);
}

bool File::Open(const std::string& name, Mode mode) {
  Close();
  // A directory opens as a file for reading here, but it is none: DOS refused to open it.
  std::error_code notADirectory;
  const std::string found = mode == Mode::kRead        ? PathToRead(name)
                            : mode == Mode::kReadWrite ? FindAsDos(name)
                                                       : name;
  if (std::filesystem::is_directory(found, notADirectory)) return false;
  const char* how = "rb";
  switch (mode) {
    case Mode::kRead:
      how = "rb";
      break;
    case Mode::kReadWrite:
      how = "r+b";
      break;
    case Mode::kCreateNew:
      how = "w+bx";
      break;
    case Mode::kReplace:
      how = "wb";
      break;
  }
  handle_ = std::fopen(found.c_str(), how);
  return handle_ != nullptr;
}

bool File::OpenRegular(const std::string& name, bool& notRegular) {
  Close();
  notRegular = false;
  const std::string found = PathToRead(name);
  // O_NONBLOCK: a FIFO with no writer must not hold the open up; a regular file ignores it.
  int fd;
  do {
    fd = ::open(found.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    // A directory is no file, as Open says; anything else that is not a regular file is told.
    notRegular = !S_ISDIR(status.st_mode);
    ::close(fd);
    return false;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  handle_ = ::fdopen(fd, "rb");
  if (handle_ == nullptr) ::close(fd);
  return handle_ != nullptr;
}

bool File::Close() {
  if (handle_ == nullptr) return true;
  const bool ok = std::fclose(handle_) == 0;
  handle_ = nullptr;
  return ok;
}

size_t File::Read(void* buffer, size_t n) {
  if (handle_ == nullptr || n == 0) return 0;
  return std::fread(buffer, 1, n, handle_);
}

int64_t File::ReadAt(int64_t offset, void* buffer, size_t n) {
  if (handle_ == nullptr || offset < 0) return -1;
  auto* out = static_cast<unsigned char*>(buffer);
  size_t got = 0;
  while (got < n) {
    const ssize_t read = ::pread(::fileno(handle_), out + got, n - got,
                                 static_cast<off_t>(offset + static_cast<int64_t>(got)));
    if (read < 0 && errno == EINTR) continue;
    if (read < 0) return -1;
    if (read == 0) break;
    got += static_cast<size_t>(read);
  }
  return static_cast<int64_t>(got);
}

bool File::Failed() {
  return handle_ == nullptr || std::ferror(handle_) != 0;
}

bool File::Write(const void* buffer, size_t n) {
  if (handle_ == nullptr) return false;
  if (n == 0) return true;
  return std::fwrite(buffer, 1, n, handle_) == n;
}

bool File::Seek(int64_t position) {
  return handle_ != nullptr && position >= 0 &&
         std::fseek(handle_, static_cast<long>(position), SEEK_SET) == 0;
}

int64_t File::Position() {
  return handle_ == nullptr ? -1 : std::ftell(handle_);
}

int64_t File::Size() {
  if (handle_ == nullptr) return -1;
  const long here = std::ftell(handle_);
  if (here < 0 || std::fseek(handle_, 0, SEEK_END) != 0) return -1;
  const long size = std::ftell(handle_);
  std::fseek(handle_, here, SEEK_SET);
  return size;
}

bool File::Flush() {
  return handle_ != nullptr && std::fflush(handle_) == 0;
}

std::optional<FileState> File::SettledState() {
  // Well past FAT's 2 s and the few milliseconds of other file systems' ticks.
  constexpr int64_t kSettledNanoseconds = 3'000'000'000;
  struct stat status {};
  timespec now{};
  if (handle_ == nullptr || ::fstat(::fileno(handle_), &status) != 0 ||
      ::clock_gettime(CLOCK_REALTIME, &now) != 0) {
    return std::nullopt;
  }
  const int64_t modified = static_cast<int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 +
                           static_cast<int64_t>(status.st_mtim.tv_nsec);
  const int64_t current =
      static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + static_cast<int64_t>(now.tv_nsec);
  if (current - modified < kSettledNanoseconds) return std::nullopt;
  return FileState{static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino),
                   static_cast<int64_t>(status.st_size), modified};
}

bool FileExists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

bool RemoveFile(const std::string& path) {
  std::error_code error;
  return std::filesystem::remove(path, error);
}

bool RenameFile(const std::string& from, const std::string& to) {
  std::string ignored;
  return RenameFile(from, to, ignored);
}

bool RenameFile(const std::string& from, const std::string& to, std::string& error) {
  std::error_code failure;
  std::filesystem::rename(from, to, failure);
  if (failure) error = failure.message();
  return !failure;
}

bool NameTaken(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::symlink_status(path, ignored).type() !=
         std::filesystem::file_type::not_found;
}

bool IsDirectory(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::is_directory(path, ignored);
}

bool IsStreamOrDevice(const std::string& path) {
  std::error_code ignored;
  const std::filesystem::file_type type = std::filesystem::status(path, ignored).type();
  return type == std::filesystem::file_type::fifo ||
         type == std::filesystem::file_type::character || type == std::filesystem::file_type::block;
}

Renamed RenameWithoutReplacing(const std::string& from, const std::string& to, std::string& error) {
#if defined(RENAME_NOREPLACE)
  // One step where the file system can: a rename that refuses a name that is taken, one change
  // of the folder where a link and a removal make two.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return Renamed::kDone;
  }
  if (errno == EEXIST) return Renamed::kExists;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
    error = std::error_code(errno, std::generic_category()).message();
    return Renamed::kFailed;
  }
#endif
  std::error_code failure;
  std::filesystem::create_hard_link(from, to, failure);
  if (failure == std::errc::operation_not_permitted || failure == std::errc::not_supported) {
    failure.clear();
    if (NameTaken(to)) return Renamed::kExists;
    std::filesystem::rename(from, to, failure);
  } else if (!failure) {
    std::error_code ignored;
    std::filesystem::remove(from, ignored);
  }
  if (failure == std::errc::file_exists) return Renamed::kExists;
  if (failure) {
    error = failure.message();
    return Renamed::kFailed;
  }
  return Renamed::kDone;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
  File file;
  if (!file.Open(path, File::Mode::kRead)) return false;
  const int64_t size = file.Size();
  if (size < 0) return false;
  bytes.resize(static_cast<size_t>(size));
  return file.Read(bytes.data(), bytes.size()) == bytes.size();
}

}  // namespace host
