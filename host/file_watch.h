// What tells a file's contents apart without reading them, for a program that follows a file
// others write: its identity and times, and whether a writer holds its lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace host {

// A file as stat sees it: which file stands under the name, its size and when it last changed.
// A rename into place changes the file, a write in place its size or times.
struct FileStamp {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t modifiedNs = 0;
  int64_t changedNs = 0;
  bool operator==(const FileStamp&) const = default;
};

// The stamp of the regular file at path; none when there is none (or it cannot be looked at).
std::optional<FileStamp> StampOf(const std::string& path);

// Whether another process holds an exclusive lock (flock) on the file, as ArcMake does while
// it writes an archive; false when the file cannot be opened.
bool HeldByAWriter(const std::string& path);

}  // namespace host
