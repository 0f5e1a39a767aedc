#include "archive_scan.h"

#include <algorithm>
#include <map>

#include "archive/archive_internal.h"
#include "base/printable.h"
#include "common/short_string.h"

namespace qpk {

namespace {

std::string EntryAt(const StoredEntry& entry) {
  return "the entry \"" + Printable(entry.name) + "\" at offset " +
         std::to_string(entry.headerOffset);
}

}  // namespace

const StoredEntry* ArchiveScan::Find(std::string_view name) const {
  const std::string wanted = common::Cut(name, archive::kEntryNameMax);
  for (const StoredEntry& entry : entries) {
    if (entry.nameLength == wanted.size() && entry.name == wanted) return &entry;
  }
  return nullptr;
}

// The same walk as Archive::Find, over the whole file: it stops at the first damage that the
// reader's scan would end the program on.
ScanResult ScanArchive(const std::vector<uint8_t>& bytes, ArchiveScan& scan) {
  scan = ArchiveScan{};
  scan.fileLength = static_cast<int64_t>(bytes.size());
  if (bytes.size() < archive::kArchiveHeaderSize) return ScanResult::kNotArchive;
  archive::detail::DecodeArchiveHeader(bytes.data(), scan.header);
  if (!archive::detail::HasMagic(scan.header)) return ScanResult::kNotArchive;

  std::map<std::string, int> firstOfName;
  const int64_t end = scan.fileLength;
  int64_t position = static_cast<int64_t>(archive::kArchiveHeaderSize);
  while (position < end) {
    if (end - position < static_cast<int64_t>(archive::kEntryHeaderSize)) {
      scan.damage = "the entry header at offset " + std::to_string(position) +
                    " is cut short by the end of the file";
      break;
    }
    archive::EntryHeader header;
    archive::detail::DecodeEntryHeader(bytes.data() + position, header);
    StoredEntry entry;
    entry.position = static_cast<int>(scan.entries.size()) + 1;
    entry.nameLength = header.nameLength;
    entry.name.assign(header.name, std::min<size_t>(header.nameLength, archive::kEntryNameMax));
    entry.headerOffset = position;
    entry.dataOffset = position + static_cast<int64_t>(archive::kEntryHeaderSize);
    entry.size = header.size;
    if (entry.size < 0) {
      scan.damage = EntryAt(entry) + " has a negative size";
      break;
    }
    if (entry.size > end - entry.dataOffset) {
      scan.damage = EntryAt(entry) + " runs past the end of the file";
      break;
    }
    if (entry.nameLength <= archive::kEntryNameMax) {
      const auto [first, inserted] = firstOfName.emplace(entry.name, entry.position);
      if (!inserted) entry.shadowedBy = first->second;
    }
    scan.entries.push_back(entry);
    position = entry.dataOffset + entry.size;
  }
  return ScanResult::kScanned;
}

std::string Printable(std::string_view name) {
  return base::Printable(name);
}

}  // namespace qpk
