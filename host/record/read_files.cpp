// Whether a recording's path names a file the program reads, the resolved path that tells it, and
// the opening of a recording's file that refuses one: the GIF recorder's, and the WebP and video
// recorders' in their modules.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/descriptor.h"
#include "host/display.h"
#include "recorders.h"

namespace host {

namespace record {

std::string Resolved(const std::string& path) {
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    std::string resolved(real);
    std::free(real);
    return resolved;
  }
  const size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (char* real = ::realpath(directory.c_str(), nullptr)) {
    std::string resolved = std::string(real) + "/" + name;
    std::free(real);
    return resolved;
  }
  return path;
}

namespace {

// The first of readFiles that is the file of status (null: no file is there) or that resolves to
// resolved; null when none does.
const std::string* ReadFileNamed(const struct stat* status, const std::string& resolved,
                                 const std::vector<std::string>& readFiles) {
  for (const std::string& read : readFiles) {
    struct stat input {};
    const bool sameFile = status && ::stat(read.c_str(), &input) == 0 &&
                          input.st_dev == status->st_dev && input.st_ino == status->st_ino;
    if (sameFile || Resolved(read) == resolved) return &read;
  }
  return nullptr;
}

}  // namespace

bool OpenTarget(const std::string& path, const std::vector<std::string>& readFiles, Target& target,
                std::string& error) {
  bool created = true;
  int fd = OpenRetrying(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0 && errno == EEXIST) {
    created = false;
    fd = OpenRetrying(path.c_str(), O_WRONLY | O_CLOEXEC);
    // A link to a file not yet there.
    if (fd < 0 && errno == ENOENT) {
      created = true;
      fd = OpenRetrying(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    }
  }
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  // The file opened, not the path again: the name may have been swapped since.
  struct stat status {};
  ::fstat(fd, &status);
  // Compared once the file is there: a link that named no file now names this one.
  const std::string resolved = Resolved(path);
  if (const std::string* read = ReadFileNamed(&status, resolved, readFiles)) {
    ::close(fd);
    // What was created (through a link, its target) goes again.
    if (created) ::unlink(resolved.c_str());
    error = path + ": the program reads " + *read;
    return false;
  }
  target.regular = S_ISREG(status.st_mode);
  if (target.regular && ::ftruncate(fd, 0) != 0) {
    error = path + ": " + std::strerror(errno);
    ::close(fd);
    return false;
  }
  target.fd = fd;
  target.created = created;
  target.resolved = resolved;
  return true;
}

}  // namespace record

bool NamesAReadFile(const std::string& path, const std::vector<std::string>& readFiles) {
  struct stat status {};
  const bool exists = ::stat(path.c_str(), &status) == 0;
  return record::ReadFileNamed(exists ? &status : nullptr, record::Resolved(path), readFiles) !=
         nullptr;
}

}  // namespace host
