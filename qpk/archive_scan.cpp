/*
 * Walks a QPK archive from its header through its entries and records what a reader could find in
 * it. The walk gets its bytes through a callback, so the same code serves a file and a block of
 * memory. Entries are numbered, marked when an earlier one hides them, shown to the caller and
 * then kept or dropped. Damage ends the walk but not the scan's success, while a short read is
 * thrown as ReadFailed.
 */
#include "archive_scan.h"

#include <array>
#include <map>

#include "common/short_string.h"

namespace qpk {

const StoredEntry* ArchiveScan::Find(std::string_view name) const {
  const std::string wanted = common::Cut(name, archive::kEntryNameMax);
  for (const StoredEntry& entry : entries) {
    // wanted has at most 12 characters, so an entry stored with a greater length never matches,
    // even if its 12 kept bytes agree. Entries stand in file order, so the first of several equal
    // names is returned.
    if (entry.nameLength == wanted.size() && entry.name == wanted) return &entry;
  }
  return nullptr;
}

// The walk of Archive::Find, over the whole file: it stops at the first damage that the reader's
// search would end the program on, and keeps only the whole entries before it.
ScanResult ScanArchive(int64_t length, const archive::EntryWalker::ReadAt& readAt, Keep keep,
                       ArchiveScan& scan, const std::function<void(const StoredEntry&)>& each) {
  scan = ArchiveScan{};
  scan.fileLength = length;
  std::array<uint8_t, archive::kArchiveHeaderSize> start{};
  // A file shorter than the header is asked only for the bytes it has, so it ends as kNotArchive
  // and not as a failed read.
  const int64_t wanted = std::min<int64_t>(length, static_cast<int64_t>(start.size()));
  const int64_t got = readAt(0, start.data(), static_cast<size_t>(wanted));
  if (got != wanted) throw ReadFailed{};
  const std::optional<archive::ArchiveHeader> header =
      archive::ArchiveHeaderIn(std::span<const uint8_t>(start.data(), static_cast<size_t>(got)));
  if (!header) return ScanResult::kNotArchive;
  scan.header = *header;

  // One name for each reachable entry: it grows with the names, never with the entries that
  // repeat them.
  std::map<std::string, int64_t> firstOfName;
  archive::EntryWalker walker(length, readAt);
  for (;;) {
    const archive::WalkStep& step = walker.Next();
    if (step.met == archive::Met::kReadFailed) throw ReadFailed{};
    if (step.met != archive::Met::kEntry) {
      scan.damage = archive::Damage(step);
      break;
    }
    StoredEntry entry;
    // Counted before the keep test, so positions refer to the file and not to the entries vector.
    entry.position = ++scan.count;
    entry.nameLength = step.entry.nameLength;
    entry.name = archive::StoredName(step.entry);
    entry.headerOffset = step.offset;
    entry.dataOffset = step.DataOffset();
    entry.size = step.entry.size;
    // Overlong names stay out of the map: their cut form could equal a proper name and wrongly
    // mark a later entry as hidden. emplace leaves an existing key alone, so with the same name at
    // 1, 4 and 7 both later entries get shadowedBy 1.
    if (entry.nameLength <= archive::kEntryNameMax) {
      const auto [first, inserted] = firstOfName.emplace(entry.name, entry.position);
      if (!inserted) entry.shadowedBy = first->second;
    }
    // Has to come before the push_back, which moves the entry's name away.
    if (each) each(entry);
    if (keep == Keep::kAll || (keep == Keep::kReachable && entry.Reachable())) {
      scan.entries.push_back(std::move(entry));
    }
  }
  return ScanResult::kScanned;
}

ScanResult ScanArchive(const std::vector<uint8_t>& bytes, ArchiveScan& scan) {
  const archive::EntryWalker::ReadAt readAt = [&bytes](int64_t offset, uint8_t* out, size_t n) {
    const size_t from = static_cast<size_t>(offset);
    // A read that runs over the end gives what is left: 8 bytes wanted at offset 6 of 10 yield 4,
    // and the caller sees the shortfall in the count.
    const size_t got = from < bytes.size() ? std::min(n, bytes.size() - from) : 0;
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(from), got, out);
    return static_cast<int64_t>(got);
  };
  return ScanArchive(static_cast<int64_t>(bytes.size()), readAt, Keep::kAll, scan);
}

std::string UnsafeName(std::string_view name) {
  if (name.empty()) return "it has no name";
  if (name == "." || name == "..") return "its name is a directory's";
  for (const char c : name) {
    // Where char is signed, a byte such as 0xE9 is negative and would pass for a control byte in
    // the test below; unsigned, it is 233 and the name is accepted.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '/') return "its name holds a '/'";
    if (byte < 32 || byte == 127) return "its name holds a control byte";
  }
  return {};
}

}  // namespace qpk
