/*
 * Builds a stamp from a single stat call, so its fields describe one file together.
 */
#include "host/file_stamp.h"

#include <sys/stat.h>

namespace host {

std::optional<FileStamp> StampOf(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  FileStamp stamp;
  stamp.device = static_cast<uint64_t>(status.st_dev);
  stamp.inode = static_cast<uint64_t>(status.st_ino);
  stamp.size = static_cast<int64_t>(status.st_size);
  stamp.modifiedNanoseconds =
      int64_t{status.st_mtim.tv_sec} * 1000000000 + int64_t{status.st_mtim.tv_nsec};
  // The change time moves even when a program sets the modification time back, so such a write
  // still shows.
  stamp.changedNanoseconds =
      int64_t{status.st_ctim.tv_sec} * 1000000000 + int64_t{status.st_ctim.tv_nsec};
  return stamp;
}

}  // namespace host
