// The walk over a QPK archive's entries: their 22-byte headers read in order from offset 10,
// each entry's data passed over, up to the end of the file or the first damage. The reader's
// search, ArcMake's opening of its archive and qpk all walk this way and name damage alike.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "archive/archive.h"

namespace archive {

// The archive's header at the start of bytes; none when they are fewer than its 10 bytes (even
// when those few agree with it) or do not start with "QPK>".
std::optional<ArchiveHeader> ArchiveHeaderIn(std::span<const uint8_t> bytes);

// The entry's name as stored: its first nameLength characters, at most 12.
std::string StoredName(const EntryHeader& entry);

// What the walk meets where the entries before it end.
enum class Met {
  kEntry,         // an entry header whose data lie in the file; the walk goes on after them
  kNegativeSize,  // an entry header whose size is negative
  kPastTheEnd,    // an entry header whose data run past the end of the file
  kCutShort,      // fewer bytes than an entry header before the end of the file
  kEnd,           // the end of the file, right after the last entry
  kReadFailed,    // the file gave fewer bytes than its length holds
};

struct WalkStep {
  Met met = Met::kEnd;
  int64_t offset = 0;  // where the entry header, the bytes cut short or the end lie
  EntryHeader entry;   // as read, for kEntry, kNegativeSize and kPastTheEnd
  bool HasEntry() const {
    return met == Met::kEntry || met == Met::kNegativeSize || met == Met::kPastTheEnd;
  }
  int64_t DataOffset() const { return offset + static_cast<int64_t>(kEntryHeaderSize); }
};

// Whether the data of the entry whose header lies at offset lie in a file of length bytes:
// kEntry, kNegativeSize or kPastTheEnd.
Met Judge(const EntryHeader& entry, int64_t offset, int64_t length);

// The damage a step meets, as a line names it: "the entry "a.qim" at offset 37 has a negative
// size". Empty for a whole entry, the end, and a failed read, which is the file's failure and
// not the archive's damage.
std::string Damage(const WalkStep& step);

class EntryWalker {
 public:
  // Reads up to n bytes at offset into out; returns how many it read, or -1.
  using ReadAt = std::function<int64_t(int64_t offset, uint8_t* out, size_t n)>;

  // A walk over an archive of length bytes read through readAt.
  EntryWalker(int64_t length, ReadAt readAt);
  // A walk over an archive held whole in memory, which never fails to read.
  explicit EntryWalker(std::span<const uint8_t> bytes);

  // The next step. The walk goes on only past a whole entry; any other step is the last, and
  // Next gives it again.
  const WalkStep& Next();

 private:
  // Headers are read ahead in blocks of this size, so that a run of small entries costs one
  // read of the operating system, not one per entry (a seek of the C library drops its own
  // buffer), while larger data are passed over unread.
  static constexpr size_t kBlock = 4096;

  int64_t length_;
  ReadAt readAt_;
  std::array<uint8_t, kBlock> ahead_;
  int64_t aheadStart_ = 0;
  int64_t aheadLength_ = 0;
  bool started_ = false;
  WalkStep step_;
};

}  // namespace archive
