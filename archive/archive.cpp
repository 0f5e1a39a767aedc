// The archive unit's common and reading side: SetName, Find, Open, Read, the destructor and
// ArchiveError.
#include "archive/archive.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <system_error>

#include "archive/archive_internal.h"
#include "base/printable.h"
#include "common/little_endian.h"
#include "common/short_string.h"
#include "common/wait_key.h"
#include "pc/pc.h"

namespace archive {

namespace detail {

using common::GetU16;
using common::GetU32;
using common::PutU16;
using common::PutU32;

void EncodeArchiveHeader(const ArchiveHeader& header, uint8_t* out) {
  std::memcpy(out, header.magic, 4);
  PutU16(out + 4, header.count);
  PutU32(out + 6, static_cast<uint32_t>(header.total));
}

void DecodeArchiveHeader(const uint8_t* in, ArchiveHeader& header) {
  std::memcpy(header.magic, in, 4);
  header.count = GetU16(in + 4);
  header.total = static_cast<int32_t>(GetU32(in + 6));
}

void EncodeEntryHeader(const EntryHeader& entry, uint8_t* out) {
  out[0] = entry.nameLength;
  std::memcpy(out + 1, entry.name, kEntryNameMax);
  out[13] = entry.mark;
  PutU32(out + 14, static_cast<uint32_t>(entry.dataOffset));
  PutU32(out + 18, static_cast<uint32_t>(entry.size));
}

void DecodeEntryHeader(const uint8_t* in, EntryHeader& entry) {
  entry.nameLength = in[0];
  std::memcpy(entry.name, in + 1, kEntryNameMax);
  entry.mark = in[13];
  entry.dataOffset = static_cast<int32_t>(GetU32(in + 14));
  entry.size = static_cast<int32_t>(GetU32(in + 18));
}

bool HasMagic(const ArchiveHeader& header) {
  return std::memcmp(header.magic, kMagic, sizeof kMagic) == 0;
}

std::string Quoted(std::string_view name) {
  // Built by appending: GCC 12 at -O3 warns falsely (-Wrestrict) on `"\"" + std::string`.
  std::string quoted = "\"";
  quoted += base::Printable(name);
  quoted += '"';
  return quoted;
}

std::string StoredName(const EntryHeader& entry) {
  return std::string(entry.name, std::min<size_t>(entry.nameLength, kEntryNameMax));
}

bool NameIs(const EntryHeader& entry, std::string_view name) {
  return entry.nameLength == name.size() && std::memcmp(entry.name, name.data(), name.size()) == 0;
}

std::string EntryAt(const EntryHeader& entry, int64_t offset) {
  return "the entry " + Quoted(StoredName(entry)) + " at offset " + std::to_string(offset);
}

void FailDamaged(const Archive& archive, std::string_view what, std::string_view wanted) {
  std::string line = base::Printable(archive.fileName) + " is damaged: " + std::string(what);
  if (!wanted.empty()) line += " (looking for " + Quoted(wanted) + ")";
  Fail(exit_codes::kDataErr, line);
}

}  // namespace detail

using namespace detail;

namespace {

// Headers are read ahead in blocks of this size, so that a run of small entries costs one read
// of the operating system, not one per entry (a seek of the C library drops its own buffer).
constexpr size_t kScanBlock = 4096;

}  // namespace

std::unique_ptr<Archive> Archive::Open(std::string_view name) {
  auto archive = std::unique_ptr<Archive>(new Archive());
  archive->header = ArchiveHeader{};
  archive->buffer = nullptr;
  archive->SetName(name);
  archive->remaining = 0;
  if (!archive->file.Open(archive->fileName, common::File::Mode::kRead)) ArchiveError(2);
  std::array<uint8_t, kArchiveHeaderSize> bytes{};
  // A file too short to hold the header is no archive, even when its few bytes agree with it.
  if (archive->file.Read(bytes.data(), bytes.size()) != bytes.size()) ArchiveError(1);
  DecodeArchiveHeader(bytes.data(), archive->header);
  if (!HasMagic(archive->header)) ArchiveError(1);
  return archive;
}

Archive::~Archive() {
  file.Close();
  if (appender) appender->file.Close();
}

void Archive::SetName(std::string_view name) {
  fileName = common::ShortString(name);
}

bool Archive::Find(std::string_view name) {
  const std::string wanted = common::Cut(name, kEntryNameMax);
  // Only called between entries; there is no answer while one is in progress.
  if (remaining != 0) return false;
  const int64_t end = file.Size();
  if (end < 0) Fail(exit_codes::kIoErr, "Reading " + fileName + " failed");

  std::array<uint8_t, kScanBlock> ahead;
  int64_t aheadStart = 0;
  size_t aheadLength = 0;
  int64_t position = static_cast<int64_t>(kArchiveHeaderSize);
  while (position < end) {
    if (end - position < static_cast<int64_t>(kEntryHeaderSize)) {
      FailDamaged(*this,
                  "the entry header at offset " + std::to_string(position) +
                      " is cut short by the end of the file",
                  wanted);
    }
    if (position < aheadStart || position + static_cast<int64_t>(kEntryHeaderSize) >
                                     aheadStart + static_cast<int64_t>(aheadLength)) {
      const size_t want = static_cast<size_t>(std::min<int64_t>(kScanBlock, end - position));
      aheadStart = position;
      aheadLength = file.Seek(position) ? file.Read(ahead.data(), want) : 0;
      if (aheadLength < kEntryHeaderSize)
        Fail(exit_codes::kIoErr, "Reading " + fileName + " failed");
    }
    DecodeEntryHeader(ahead.data() + (position - aheadStart), entry);
    const int64_t dataStart = position + static_cast<int64_t>(kEntryHeaderSize);
    dataPos = static_cast<int32_t>(dataStart);
    if (NameIs(entry, wanted)) {
      if (!file.Seek(dataStart)) Fail(exit_codes::kIoErr, "Reading " + fileName + " failed");
      return true;
    }
    if (entry.size < 0)
      FailDamaged(*this, EntryAt(entry, position) + " has a negative size", wanted);
    if (entry.size > end - dataStart) {
      FailDamaged(*this, EntryAt(entry, position) + " runs past the end of the file", wanted);
    }
    position = dataStart + static_cast<int64_t>(entry.size);
  }
  file.Seek(end);
  return false;
}

uint16_t Archive::Read(std::string_view name, uint16_t n) {
  if (remaining == 0) {
    const std::string wanted = common::Cut(name, kEntryNameMax);
    if (!Find(wanted)) ArchiveError(5);
    if (buffer == nullptr) ArchiveError(3);
    const int64_t headerAt = dataPos - static_cast<int64_t>(kEntryHeaderSize);
    if (entry.size < 0) FailDamaged(*this, EntryAt(entry, headerAt) + " has a negative size", {});
    if (entry.size > file.Size() - dataPos) {
      FailDamaged(*this, EntryAt(entry, headerAt) + " runs past the end of the file", {});
    }
    remaining = entry.size;
    dataPos = static_cast<int32_t>(file.Position());
    atEnd = false;
  }
  // A chunk of a started entry is written to wherever the buffer now points.
  if (buffer == nullptr) ArchiveError(3);
  if (n < remaining) {
    remaining -= n;
    return static_cast<uint16_t>(file.Read(buffer, n));
  }
  const size_t last = static_cast<size_t>(remaining);
  remaining = 0;
  atEnd = true;
  return static_cast<uint16_t>(file.Read(buffer, last));
}

void ArchiveError(uint8_t code) {
  static constexpr const char* kMessages[] = {
      "Source file is not exist (or uncorrect list file)",
      "Unable to add file because destination file is not resource file",
      "Resource file is not founded",
      "Prepare buffer first",
      "List file not exist",
      "There is no file with this name in resource file",
      "File with this name already exist",
  };
  if (code < std::size(kMessages)) pc::ConsoleWriteLine(kMessages[code]);
  common::WaitKey();
  pc::Exit(code);
}

}  // namespace archive
