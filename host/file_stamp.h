// What tells that a file has changed: its modification time, size and inode, for a tool that
// watches files (qpk build --watch).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace host {

struct FileStamp {
  int64_t modifiedNanoseconds = 0;
  int64_t size = 0;
  uint64_t inode = 0;
  bool operator==(const FileStamp&) const = default;
};

// The file's stamp (following links); none when it cannot be looked at.
std::optional<FileStamp> StampOf(const std::string& path);

}  // namespace host
