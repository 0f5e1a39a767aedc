// An archive as the commands of qpk hold it: scanned where it lies, its entries' data read only
// when a command needs them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/entries.h"
#include "archive_scan.h"

namespace qpk {

struct OpenArchive {
  std::string name;
  int64_t length = 0;
  archive::EntryWalker::ReadAt readAt;
  ArchiveScan scan;
};

// The bytes of the archive from offset on, size of them; throws ReadFailed when the file gives
// fewer.
inline std::vector<uint8_t> ReadArchiveBytes(const OpenArchive& archive, int64_t offset,
                                             int64_t size) {
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (size > 0 && archive.readAt(offset, bytes.data(), bytes.size()) != size) throw ReadFailed{};
  return bytes;
}

inline std::vector<uint8_t> EntryData(const OpenArchive& archive, const StoredEntry& entry) {
  return ReadArchiveBytes(archive, entry.dataOffset, entry.size);
}

}  // namespace qpk
