// The archive unit's writing side: Init, AddFile and AddList.
#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "archive/archive.h"
#include "archive/archive_internal.h"
#include "common/file.h"
#include "common/short_string.h"
#include "common/text_file.h"
#include "common/vga.h"
#include "platform/pc.h"

namespace archive {

using namespace detail;

namespace {

// Copies move this much per read and per write: the size of the caller's buffer, one full screen.
constexpr int32_t kCopyChunk = static_cast<int32_t>(vga::kScreenBytes);

// What the archive held before an addition: its header bytes and its length.
struct Before {
  std::array<uint8_t, kArchiveHeaderSize> header{};
  int64_t length = 0;
  std::string path;  // the file opened, as DOS found the archive's name
};

// Opens the archive for reading and writing and takes its count and total, or creates it with an
// empty header when no file of its name exists. Never replaces a file: the creation fails when
// the name exists.
Before OpenForAddition(Archive& archive) {
  Before before;
  const std::string& fileName = archive.fileName;
  // Kept, so that taking the archive back cuts the very file that was opened.
  before.path = common::FindAsDos(fileName);
  if (archive.file.Open(before.path, common::File::Mode::kReadWrite)) {
    // A file too short to hold the header is no archive, even when its few bytes agree with it.
    if (archive.file.Read(before.header.data(), before.header.size()) != before.header.size()) {
      ArchiveError(1);
    }
    ArchiveHeader found;
    DecodeArchiveHeader(before.header.data(), found);
    if (!HasMagic(found)) ArchiveError(1);
    archive.header.count = found.count;
    archive.header.total = found.total;
    before.length = archive.file.Size();
  } else if (archive.file.Open(fileName, common::File::Mode::kCreateNew)) {
    archive.header = ArchiveHeader{};
    EncodeArchiveHeader(archive.header, before.header.data());
    if (!archive.file.Write(before.header.data(), before.header.size()) || !archive.file.Flush()) {
      archive.file.Close();
      common::RemoveFile(fileName);
      Fail(exit_codes::kCantCreat, "Unable to create " + fileName);
    }
    before.length = static_cast<int64_t>(kArchiveHeaderSize);
  } else {
    Fail(exit_codes::kCantCreat, common::FileExists(fileName)
                                     ? fileName + " exists but cannot be opened for writing"
                                     : "Unable to create " + fileName);
  }
  return before;
}

// Once the addition has begun to write, a failure takes the archive back to what it held before.
[[noreturn]] void Undo(Archive& archive, const Before& before, int code, const std::string& line) {
  archive.file.Close();
  common::TruncateFile(before.path, before.length);
  common::File restore;
  if (restore.Open(before.path, common::File::Mode::kReadWrite)) {
    restore.Write(before.header.data(), before.header.size());
    restore.Close();
  }
  Fail(code, line + "; " + archive.fileName + " is left as it was");
}

// Where the new entry goes: the end of the file, which the file's position is set to.
int64_t SeekToEnd(Archive& archive) {
  const int64_t end = archive.file.Size();
  if (end < 0 || !archive.file.Seek(end)) {
    Fail(exit_codes::kIoErr, "Reading " + archive.fileName + " failed");
  }
  return end;
}

// Sizes and the archive's total are signed 32-bit numbers: the archive must not grow past them.
void CheckRoom(const Archive& archive, const std::string& sourceName, int64_t end,
               int64_t sourceSize) {
  if (sourceSize >
      std::numeric_limits<int32_t>::max() - end - static_cast<int64_t>(kEntryHeaderSize)) {
    Fail(exit_codes::kCantCreat, sourceName + " cannot be added: " + archive.fileName +
                                     " would grow past 2147483647 bytes");
  }
}

// The entry's header, for remaining bytes of data, under the source's name cut to 12 characters.
void WriteEntryHeader(Archive& archive, const std::string& sourceName, const Before& before) {
  EntryHeader& entry = archive.entry;
  entry = EntryHeader{};
  const std::string stored = common::Cut(sourceName, kEntryNameMax);
  entry.nameLength = static_cast<uint8_t>(stored.size());
  std::memcpy(entry.name, stored.data(), stored.size());
  entry.size = archive.remaining;
  entry.dataOffset = kEntryDataOffset;
  entry.mark = kEntryMark;
  std::array<uint8_t, kEntryHeaderSize> entryBytes;
  EncodeEntryHeader(entry, entryBytes.data());
  if (!archive.file.Write(entryBytes.data(), entryBytes.size())) {
    Undo(archive, before, exit_codes::kCantCreat, "Writing failed");
  }
}

// The remaining bytes of the source through the caller's buffer, a chunk at a time.
void CopyData(Archive& archive, common::File& source, const std::string& sourceName,
              const Before& before) {
  do {
    const int32_t chunk = std::min(archive.remaining, kCopyChunk);
    if (source.Read(archive.buffer, static_cast<size_t>(chunk)) != static_cast<size_t>(chunk)) {
      archive.remaining = 0;
      Undo(archive, before, exit_codes::kIoErr, "Reading " + sourceName + " failed");
    }
    if (!archive.file.Write(archive.buffer, static_cast<size_t>(chunk))) {
      archive.remaining = 0;
      Undo(archive, before, exit_codes::kCantCreat, "Writing " + archive.fileName + " failed");
    }
    archive.remaining -= chunk;
  } while (archive.remaining > 0);
}

// The header counts the entry and takes the file's new length; the file is closed.
void WriteArchiveHeader(Archive& archive, int64_t total, const Before& before) {
  archive.header.total = static_cast<int32_t>(total);
  ++archive.header.count;  // 16 bits, wrapping as the system's counter does
  std::array<uint8_t, kArchiveHeaderSize> newHeader;
  EncodeArchiveHeader(archive.header, newHeader.data());
  if (!archive.file.Seek(0) || !archive.file.Write(newHeader.data(), newHeader.size()) ||
      !archive.file.Close()) {
    Undo(archive, before, exit_codes::kCantCreat, "Writing " + archive.fileName + " failed");
  }
}

}  // namespace

std::unique_ptr<Archive> Archive::Init(std::string_view name) {
  auto archive = std::make_unique<Archive>();
  archive->header = ArchiveHeader{};
  archive->buffer = nullptr;
  archive->SetName(name);
  archive->remaining = 0;
  return archive;
}

void Archive::AddFile(std::string_view name) {
  const std::string sourceName(name);
  const Before before = OpenForAddition(*this);
  if (Find(sourceName)) ArchiveError(6);
  const int64_t end = SeekToEnd(*this);

  common::File source;
  if (!source.Open(sourceName, common::File::Mode::kRead)) ArchiveError(0);
  if (buffer == nullptr) ArchiveError(3);
  const int64_t sourceSize = source.Size();
  if (sourceSize < 0) Fail(exit_codes::kIoErr, "Reading " + sourceName + " failed");
  CheckRoom(*this, sourceName, end, sourceSize);
  remaining = static_cast<int32_t>(sourceSize);

  WriteEntryHeader(*this, sourceName, before);
  CopyData(*this, source, sourceName, before);
  WriteArchiveHeader(*this, end + static_cast<int64_t>(kEntryHeaderSize) + sourceSize, before);
  source.Close();
  pc::ConsoleWriteLine(sourceName + " - Added.");
}

void Archive::AddList(std::string_view listName) {
  const std::string path = common::ShortString(listName);
  common::TextFile list;
  if (!list.Open(path)) ArchiveError(4);
  while (!list.AtEnd()) {
    const std::string line = list.ReadLine();
    // An empty line names no file: it is passed over rather than ending the list with error 0.
    if (line.empty()) continue;
    AddFile(line);
  }
}

}  // namespace archive
