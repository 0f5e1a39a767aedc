#include "archive_scan.h"

#include <map>

#include "archive/entries.h"
#include "common/short_string.h"

namespace qpk {

const StoredEntry* ArchiveScan::Find(std::string_view name) const {
  const std::string wanted = common::Cut(name, archive::kEntryNameMax);
  for (const StoredEntry& entry : entries) {
    if (entry.nameLength == wanted.size() && entry.name == wanted) return &entry;
  }
  return nullptr;
}

// The walk of Archive::Find, over the whole file: it stops at the first damage that the reader's
// search would end the program on, and keeps only the whole entries before it.
ScanResult ScanArchive(const std::vector<uint8_t>& bytes, ArchiveScan& scan) {
  scan = ArchiveScan{};
  scan.fileLength = static_cast<int64_t>(bytes.size());
  const std::optional<archive::ArchiveHeader> header = archive::ArchiveHeaderIn(bytes);
  if (!header) return ScanResult::kNotArchive;
  scan.header = *header;

  std::map<std::string, int> firstOfName;
  archive::EntryWalker walker(bytes);
  for (;;) {
    const archive::WalkStep& step = walker.Next();
    if (step.met != archive::Met::kEntry) {
      scan.damage = archive::Damage(step);
      break;
    }
    StoredEntry entry;
    entry.position = static_cast<int>(scan.entries.size()) + 1;
    entry.nameLength = step.entry.nameLength;
    entry.name = archive::StoredName(step.entry);
    entry.headerOffset = step.offset;
    entry.dataOffset = step.DataOffset();
    entry.size = step.entry.size;
    if (entry.nameLength <= archive::kEntryNameMax) {
      const auto [first, inserted] = firstOfName.emplace(entry.name, entry.position);
      if (!inserted) entry.shadowedBy = first->second;
    }
    scan.entries.push_back(entry);
  }
  return ScanResult::kScanned;
}

}  // namespace qpk
