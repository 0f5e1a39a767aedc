// Whether a recording's path names a file the program reads, and the resolved path that tells it:
// the GIF recorder's, and the WebP and video recorders' in their modules.
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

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

}  // namespace record

bool NamesAReadFile(const std::string& path, const std::vector<std::string>& readFiles) {
  struct stat target {};
  const bool exists = ::stat(path.c_str(), &target) == 0;
  const std::string resolved = record::Resolved(path);
  for (const std::string& read : readFiles) {
    struct stat input {};
    const bool sameFile = exists && ::stat(read.c_str(), &input) == 0 &&
                          input.st_dev == target.st_dev && input.st_ino == target.st_ino;
    if (sameFile || record::Resolved(read) == resolved) return true;
  }
  return false;
}

}  // namespace host
