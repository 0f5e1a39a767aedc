// The archive's byte layout and the walk over its entries.
#include "archive/entries.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "archive_internal.h"
#include "base/printable.h"
#include "common/little_endian.h"

namespace archive {

namespace detail {

using common::GetU16;
using common::GetU32;
using common::PutU16;
using common::PutU32;

// Bytes 0 to 3 take the magic, 4 and 5 the count, 6 to 9 the total, so out needs room for 10
// bytes. ArchiveHeaderIn reads the same offsets and must change with this.
void EncodeArchiveHeader(const ArchiveHeader& header, uint8_t* out) {
  std::memcpy(out, header.magic, 4);
  PutU16(out + 4, header.count);
  PutU32(out + 6, static_cast<uint32_t>(header.total));
}

// All 12 name bytes are written whatever nameLength says. The size must stay at byte 18, since
// SealEntry rewrites just those four bytes through its own constant, kEntrySizeField.
void EncodeEntryHeader(const EntryHeader& entry, uint8_t* out) {
  out[0] = entry.nameLength;
  std::memcpy(out + 1, entry.name, kEntryNameMax);
  out[13] = entry.mark;
  PutU32(out + 14, static_cast<uint32_t>(entry.dataOffset));
  PutU32(out + 18, static_cast<uint32_t>(entry.size));
}

// Nothing is checked here: nameLength can come out as high as 255 and size negative. StoredName
// bounds the first and Judge catches the second.
void DecodeEntryHeader(const uint8_t* in, EntryHeader& entry) {
  entry.nameLength = in[0];
  std::memcpy(entry.name, in + 1, kEntryNameMax);
  entry.mark = in[13];
  entry.dataOffset = static_cast<int32_t>(GetU32(in + 14));
  entry.size = static_cast<int32_t>(GetU32(in + 18));
}

bool NameIs(const EntryHeader& entry, std::string_view name) {
  return entry.nameLength == name.size() && std::memcmp(entry.name, name.data(), name.size()) == 0;
}

}  // namespace detail

using namespace detail;

namespace {

// "the entry "<name>" at offset <offset>", as the damage lines name an entry.
std::string EntryAt(const WalkStep& step) {
  return "the entry " + base::Quoted(StoredName(step.entry)) + " at offset " +
         std::to_string(step.offset);
}

}  // namespace

std::optional<ArchiveHeader> ArchiveHeaderIn(std::span<const uint8_t> bytes) {
  if (bytes.size() < kArchiveHeaderSize) return std::nullopt;
  ArchiveHeader header;
  std::memcpy(header.magic, bytes.data(), 4);
  header.count = GetU16(bytes.data() + 4);
  header.total = static_cast<int32_t>(GetU32(bytes.data() + 6));
  if (std::memcmp(header.magic, kMagic, sizeof kMagic) != 0) return std::nullopt;
  return header;
}

std::string StoredName(const EntryHeader& entry) {
  return std::string(entry.name, std::min<size_t>(entry.nameLength, kEntryNameMax));
}

Met Judge(const EntryHeader& entry, int64_t offset, int64_t length) {
  // The sign goes first: a size of -30 would pass the test below, and Next would then step back to
  // offset - 8 and could walk the same bytes again.
  if (entry.size < 0) return Met::kNegativeSize;
  // With a length of 100 and an entry at offset 10, 68 bytes of data fit exactly and 69 do not.
  if (entry.size > length - offset - static_cast<int64_t>(kEntryHeaderSize)) {
    return Met::kPastTheEnd;
  }
  return Met::kEntry;
}

std::string Damage(const WalkStep& step) {
  switch (step.met) {
    case Met::kNegativeSize:
      return EntryAt(step) + " has a negative size";
    case Met::kPastTheEnd:
      return EntryAt(step) + " runs past the end of the file";
    case Met::kCutShort:
      return "the entry header at offset " + std::to_string(step.offset) +
             " is cut short by the end of the file";
    case Met::kEntry:
    case Met::kEnd:
    case Met::kReadFailed:
      break;
  }
  return {};
}

EntryWalker::EntryWalker(int64_t length, ReadAt readAt)
    : length_(length), readAt_(std::move(readAt)) {}

EntryWalker::EntryWalker(std::span<const uint8_t> bytes)
    : EntryWalker(static_cast<int64_t>(bytes.size()),
                  [bytes](int64_t offset, uint8_t* out, size_t n) {
                    // The lambda copies the span but not the bytes it views, which must outlive
                    // the walker.
                    const size_t from = static_cast<size_t>(offset);
                    const size_t got = from < bytes.size() ? std::min(n, bytes.size() - from) : 0;
                    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(from), got, out);
                    return static_cast<int64_t>(got);
                  }) {}

const WalkStep& EntryWalker::Next() {
  // step_ starts out as kEnd, so without started_ the first call would end the walk at once.
  if (started_ && step_.met != Met::kEntry) return step_;
  const int64_t position =
      started_ ? step_.DataOffset() + step_.entry.size : static_cast<int64_t>(kArchiveHeaderSize);
  started_ = true;
  step_ = WalkStep{};
  step_.offset = position;
  if (position >= length_) return step_;  // kEnd
  if (length_ - position < static_cast<int64_t>(kEntryHeaderSize)) {
    step_.met = Met::kCutShort;
    return step_;
  }
  // A header is decoded from the block only when all its 22 bytes lie in it. A full block read at
  // 10 reaches 4106, so a header at 4084 is served from it and one at 4085 starts a new read.
  // Positions only grow, so none falls before aheadStart_.
  if (position + static_cast<int64_t>(kEntryHeaderSize) > aheadStart_ + aheadLength_) {
    aheadStart_ = position;
    aheadLength_ = readAt_(position, ahead_.data(),
                           static_cast<size_t>(std::min<int64_t>(kBlock, length_ - position)));
    // At least 22 bytes remain here, so getting fewer, or -1, is a failed read and not a cut
    // archive.
    if (aheadLength_ < static_cast<int64_t>(kEntryHeaderSize)) {
      step_.met = Met::kReadFailed;
      return step_;
    }
  }
  DecodeEntryHeader(ahead_.data() + (position - aheadStart_), step_.entry);
  step_.met = Judge(step_.entry, position, length_);
  return step_;
}

}  // namespace archive
