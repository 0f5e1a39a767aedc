// The entries of a QPK archive as qpk sees them: every stored entry in archive order, which of
// them a reader can reach, and the first damage that `cartoon` and `ArcMake` would meet.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive.h"

namespace qpk {

struct StoredEntry {
  int position = 0;          // 1 for the first entry of the file
  std::string name;          // the stored name bytes, at most 12
  uint8_t nameLength = 0;    // as stored; above 12 no name can ever match it
  int64_t headerOffset = 0;  // where its 22-byte header starts
  int64_t dataOffset = 0;    // where its data start
  int32_t size = 0;
  // The position of the earlier entry of the same name that a reader finds instead; 0 when this
  // entry is the one found.
  int shadowedBy = 0;
  bool Reachable() const { return shadowedBy == 0 && nameLength <= archive::kEntryNameMax; }
};

struct ArchiveScan {
  archive::ArchiveHeader header;
  int64_t fileLength = 0;
  std::vector<StoredEntry> entries;  // every entry before the damage, if any
  std::string damage;                // empty for a whole archive; else what is wrong, as a phrase

  // The entry a reader finds for name (cut to 12 characters, compared exactly), or null.
  const StoredEntry* Find(std::string_view name) const;
};

enum class ScanResult {
  kScanned,     // the archive's header is sound; `damage` tells whether its entries are
  kNotArchive,  // shorter than its 10-byte header, or without the "QPK>" magic
};

// Reads the entries from the archive's bytes, as far as a reader walks them.
ScanResult ScanArchive(const std::vector<uint8_t>& bytes, ArchiveScan& scan);

}  // namespace qpk
