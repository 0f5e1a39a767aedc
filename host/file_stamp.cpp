#include "host/file_stamp.h"

#include <sys/stat.h>

namespace host {

std::optional<FileStamp> StampOf(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  FileStamp stamp;
  stamp.modifiedNanoseconds =
      int64_t{status.st_mtim.tv_sec} * 1000000000 + int64_t{status.st_mtim.tv_nsec};
  stamp.size = status.st_size;
  stamp.inode = status.st_ino;
  return stamp;
}

}  // namespace host
