// What tells that a file has changed without reading it: which file stands under the name, its
// size and when it last changed, for the tools that watch files (qpk build --watch, the window
// that plays an archive others write). A rename into place changes the file, a write in place its
// size or times.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace host {

struct FileStamp {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t modifiedNanoseconds = 0;
  int64_t changedNanoseconds = 0;
  bool operator==(const FileStamp&) const = default;
};

// The stamp of the regular file at path (following links); none when there is none, or it cannot
// be looked at.
std::optional<FileStamp> StampOf(const std::string& path);

}  // namespace host
