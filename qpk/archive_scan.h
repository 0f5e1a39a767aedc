// The entries of a QPK archive as qpk sees them: every stored entry in archive order, which of
// them a reader can reach, and the first damage that `cartoon` and `ArcMake` would meet.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive.h"
#include "archive/entries.h"

namespace qpk {

struct StoredEntry {
  int64_t position = 0;      // 1 for the first entry of the file
  std::string name;          // the stored name bytes, at most 12
  uint8_t nameLength = 0;    // as stored; above 12 no name can ever match it
  int64_t headerOffset = 0;  // where its 22-byte header starts
  int64_t dataOffset = 0;    // where its data start
  int32_t size = 0;
  // The position of the earlier entry of the same name that a reader finds instead; 0 when this
  // entry is the one found.
  int64_t shadowedBy = 0;
  bool Reachable() const { return shadowedBy == 0 && nameLength <= archive::kEntryNameMax; }
};

struct ArchiveScan {
  archive::ArchiveHeader header;
  int64_t fileLength = 0;
  int64_t count = 0;                 // the whole entries before the damage, kept or not
  std::vector<StoredEntry> entries;  // those of them the scan keeps
  std::string damage;                // empty for a whole archive; else what is wrong, as a phrase

  // The entry a reader finds for name (cut to 12 characters, compared exactly), or null.
  const StoredEntry* Find(std::string_view name) const;
};

enum class ScanResult {
  kScanned,     // the archive's header is sound; `damage` tells whether its entries are
  kNotArchive,  // shorter than its 10-byte header, or without the "QPK>" magic
};

// Which entries a scan keeps in `entries`: a command that looks at each entry once is given them
// one by one instead, so that an archive of millions of entries costs no more memory than one.
enum class Keep {
  kAll,
  kReachable,  // the entries a reader can find: one for each name
  kNone,
};

// Thrown when the archive's file gives fewer bytes than its length holds.
struct ReadFailed {};

// Reads the entries of the archive of length bytes through readAt, as far as a reader walks
// them, with the entry headers read where they lie and the data passed over. each, when given,
// sees every entry in turn, kept or not.
ScanResult ScanArchive(int64_t length, const archive::EntryWalker::ReadAt& readAt, Keep keep,
                       ArchiveScan& scan,
                       const std::function<void(const StoredEntry&)>& each = nullptr);

// The same over an archive held in memory, keeping every entry.
ScanResult ScanArchive(const std::vector<uint8_t>& bytes, ArchiveScan& scan);

// Why an entry of this stored name cannot be written into a folder under its name: no name, "."
// or "..", a '/' or a control byte. Empty when it can.
std::string UnsafeName(std::string_view name);

}  // namespace qpk
