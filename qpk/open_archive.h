// An archive as the commands of qpk hold it: read whole into memory and scanned.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive_scan.h"

namespace qpk {

struct OpenArchive {
  std::string name;
  std::vector<uint8_t> bytes;
  ArchiveScan scan;
};

inline std::vector<uint8_t> EntryData(const OpenArchive& archive, const StoredEntry& entry) {
  const auto start = archive.bytes.begin() + static_cast<std::ptrdiff_t>(entry.dataOffset);
  return {start, start + entry.size};
}

}  // namespace qpk
