// The archive unit's writing side: Init, AddFile and AddList.
#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "archive/archive.h"
#include "archive/archive_internal.h"
#include "common/short_string.h"
#include "common/text_file.h"
#include "common/vga.h"
#include "platform/pc.h"

namespace archive {

using namespace detail;

namespace {

// Copies move this much per read and per write: the size of the caller's buffer, one full screen.
constexpr int32_t kCopyChunk = static_cast<int32_t>(vga::kScreenBytes);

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
  std::array<uint8_t, kArchiveHeaderSize> oldHeader{};
  int64_t oldLength = 0;

  if (file.Open(fileName, common::File::Mode::kReadWrite)) {
    // A file too short to hold the header is no archive, even when its few bytes agree with it.
    if (file.Read(oldHeader.data(), oldHeader.size()) != oldHeader.size()) ArchiveError(1);
    ArchiveHeader found;
    DecodeArchiveHeader(oldHeader.data(), found);
    if (!HasMagic(found)) ArchiveError(1);
    header.count = found.count;
    header.total = found.total;
    oldLength = file.Size();
  } else if (file.Open(fileName, common::File::Mode::kCreateNew)) {
    // Never replaces a file: the creation fails when the name exists.
    header = ArchiveHeader{};
    EncodeArchiveHeader(header, oldHeader.data());
    if (!file.Write(oldHeader.data(), oldHeader.size()) || !file.Flush()) {
      file.Close();
      common::RemoveFile(fileName);
      Fail(exit_codes::kCantCreat, "Unable to create " + fileName);
    }
    oldLength = static_cast<int64_t>(kArchiveHeaderSize);
  } else {
    Fail(exit_codes::kCantCreat, common::FileExists(fileName)
                                     ? fileName + " exists but cannot be opened for writing"
                                     : "Unable to create " + fileName);
  }

  // Past this point a failure takes the archive back to what it held before the addition.
  auto undo = [&](int code, const std::string& line) {
    file.Close();
    common::TruncateFile(fileName, oldLength);
    common::File restore;
    if (restore.Open(fileName, common::File::Mode::kReadWrite)) {
      restore.Write(oldHeader.data(), oldHeader.size());
      restore.Close();
    }
    Fail(code, line + "; " + fileName + " is left as it was");
  };

  if (Find(sourceName)) ArchiveError(6);
  const int64_t end = file.Size();
  if (end < 0 || !file.Seek(end)) Fail(exit_codes::kIoErr, "Reading " + fileName + " failed");

  common::File source;
  if (!source.Open(sourceName, common::File::Mode::kRead)) ArchiveError(0);
  if (buffer == nullptr) ArchiveError(3);

  const int64_t sourceSize = source.Size();
  if (sourceSize < 0) Fail(exit_codes::kIoErr, "Reading " + sourceName + " failed");
  // Sizes and the archive's total are signed 32-bit numbers.
  if (sourceSize >
      std::numeric_limits<int32_t>::max() - end - static_cast<int64_t>(kEntryHeaderSize)) {
    Fail(exit_codes::kCantCreat,
         sourceName + " cannot be added: " + fileName + " would grow past 2147483647 bytes");
  }
  remaining = static_cast<int32_t>(sourceSize);

  entry = EntryHeader{};
  const std::string stored = common::Cut(sourceName, kEntryNameMax);
  entry.nameLength = static_cast<uint8_t>(stored.size());
  std::memcpy(entry.name, stored.data(), stored.size());
  entry.size = remaining;
  entry.dataOffset = kEntryDataOffset;
  entry.mark = kEntryMark;
  std::array<uint8_t, kEntryHeaderSize> entryBytes;
  EncodeEntryHeader(entry, entryBytes.data());
  if (!file.Write(entryBytes.data(), entryBytes.size()))
    undo(exit_codes::kCantCreat, "Writing failed");

  do {
    const int32_t chunk = std::min(remaining, kCopyChunk);
    if (source.Read(buffer, static_cast<size_t>(chunk)) != static_cast<size_t>(chunk)) {
      remaining = 0;
      undo(exit_codes::kIoErr, "Reading " + sourceName + " failed");
    }
    if (!file.Write(buffer, static_cast<size_t>(chunk))) {
      remaining = 0;
      undo(exit_codes::kCantCreat, "Writing " + fileName + " failed");
    }
    remaining -= chunk;
  } while (remaining > 0);

  header.total = static_cast<int32_t>(end + static_cast<int64_t>(kEntryHeaderSize) + sourceSize);
  ++header.count;  // 16 bits, wrapping as the system's counter does
  std::array<uint8_t, kArchiveHeaderSize> newHeader;
  EncodeArchiveHeader(header, newHeader.data());
  if (!file.Seek(0) || !file.Write(newHeader.data(), newHeader.size()) || !file.Close()) {
    undo(exit_codes::kCantCreat, "Writing " + fileName + " failed");
  }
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
