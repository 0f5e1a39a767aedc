// The archive unit's writing side: Init, AddFile and AddList.
//
// A run of ArcMake opens its archive at the first addition and keeps it, locked against other
// writers, until Done: a second run waits for the first and then appends after it. One walk over
// the entries at the opening learns every stored name, so that each addition of a list costs its
// own bytes and not a pass over the archive. Each addition is still complete in itself: entry
// header, data, then the archive's header, so the archive is consistent after each one.
#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "archive/archive.h"
#include "archive/entries.h"
#include "archive/packing.h"
#include "archive_internal.h"
#include "base/printable.h"
#include "base/vga.h"
#include "common/file.h"
#include "common/little_endian.h"
#include "common/short_string.h"
#include "common/text_file.h"
#include "pc/pc.h"

namespace archive {

using namespace detail;

namespace {

// Copies move this much per read and per write: the size of the caller's buffer, one full screen.
constexpr int32_t kCopyChunk = static_cast<int32_t>(vga::kScreenBytes);
// Sizes and the archive's total are signed 32-bit numbers: the archive must not grow past them.
constexpr int64_t kLargestArchive = std::numeric_limits<int32_t>::max();
// Where the size field lies in an entry header.
constexpr int64_t kEntrySizeField = 18;

std::string Shown(std::string_view name) {
  return base::Printable(name);
}

// What the archive held before an addition: its header bytes and its length.
struct Before {
  std::array<uint8_t, kArchiveHeaderSize> header{};
  int64_t length = 0;
};

// Ends the run with an error of the table or a line of ours. The archive is consistent when
// these are called: what this run added reaches the disk, and the lock is let go before the key
// wait, so that a waiting run can go on.
void LetGo(Archive& archive) {
  if (!archive.appender) return;
  if (!archive.appender->synced) archive.appender->file.Sync();
  archive.appender->file.Close();
}
[[noreturn]] void Refuse(Archive& archive, uint8_t code) {
  LetGo(archive);
  ArchiveError(code);
}
[[noreturn]] void Stop(Archive& archive, int code, const std::string& line) {
  LetGo(archive);
  Fail(code, line);
}

// Once an addition has begun to write, a failure takes the archive back to what it held before.
[[noreturn]] void Undo(Archive& archive, const Before& before, int code, const std::string& line) {
  host::LockedFile& file = archive.appender->file;
  file.Truncate(before.length);
  file.WriteAt(0, before.header.data(), before.header.size());
  archive.appender->synced = false;
  Stop(archive, code, line + "; " + Shown(archive.fileName) + " is left as it was");
}

// The walk over the entries from the start, as a search for a name would go: every name a search
// would find, and where the entries end. A last piece that runs past the end of the file (an
// entry whose data were cut short, or an entry header cut short) is what an addition cut off
// part-way leaves, and it is kept in `torn` when the archive shows that an addition was under
// way there: the header's total still records the length before it, or it is an entry header
// that claims all the room the archive has (see CopyEntry). Any other damage, a size that was
// changed inside the archive say, is kept in the appender's `damage`, and a search finds only
// the names before it.
struct Walk {
  int64_t wholeEnd = static_cast<int64_t>(kArchiveHeaderSize);  // where the whole entries end
  uint16_t wholeCount = 0;  // how many there are, wrapping as the header's count does
  int64_t torn = -1;
  std::string tornWhat;
};

Walk WalkEntries(Archive& archive, int64_t end) {
  Appender& appender = *archive.appender;
  Walk walk;
  EntryWalker walker(end, [&appender](int64_t offset, uint8_t* out, size_t n) {
    return appender.file.ReadAt(offset, out, n);
  });
  for (;;) {
    const WalkStep& step = walker.Next();
    const int64_t position = step.offset;
    // The header's total records the length before the addition; an archive that nothing was
    // added to yet records 0.
    const bool additionStartedHere =
        archive.header.total == position ||
        (archive.header.total == 0 && position == static_cast<int64_t>(kArchiveHeaderSize));
    if (step.met == Met::kEnd) break;
    if (step.met == Met::kReadFailed) {
      Stop(archive, exit_codes::kIoErr, "Reading " + Shown(archive.fileName) + " failed");
    }
    if (step.met == Met::kCutShort) {
      if (additionStartedHere) {
        walk.torn = position;
        walk.tornWhat = "the " + std::to_string(end - position) + " bytes at offset " +
                        std::to_string(position) +
                        ", an entry header cut short by the end of the file";
      } else {
        appender.damage = Damage(step);
      }
      break;
    }
    EntryHeader& entry = archive.entry;
    entry = step.entry;
    archive.dataPos = static_cast<int32_t>(step.DataOffset());
    const bool claimsAllRoom = step.DataOffset() + entry.size == kLargestArchive;
    if (step.met == Met::kPastTheEnd && (additionStartedHere || claimsAllRoom)) {
      walk.torn = position;
      walk.tornWhat = "the torn entry " + base::Quoted(StoredName(entry)) + " at offset " +
                      std::to_string(position) + " (" + std::to_string(end - position) +
                      " bytes), whose data ran past the end of the file";
      break;
    }
    // A search compares the name before it looks at the size.
    if (entry.nameLength <= kEntryNameMax) {
      appender.storedNames.insert(StoredName(entry));
    }
    if (step.met != Met::kEntry) {
      appender.damage = Damage(step);
      break;
    }
    walk.wholeEnd = step.DataOffset() + static_cast<int64_t>(entry.size);
    ++walk.wholeCount;
  }
  return walk;
}

// Cuts a torn last piece off, so that the archive holds its whole entries again, and counts
// them in the header.
void Repair(Archive& archive, const Walk& walk) {
  Appender& appender = *archive.appender;
  archive.header.count = walk.wholeCount;
  archive.header.total = static_cast<int32_t>(walk.wholeEnd);
  std::array<uint8_t, kArchiveHeaderSize> header;
  EncodeArchiveHeader(archive.header, header.data());
  appender.synced = false;
  if (!appender.file.Truncate(walk.wholeEnd) ||
      !appender.file.WriteAt(0, header.data(), header.size())) {
    Stop(archive, exit_codes::kCantCreat, "Writing " + Shown(archive.fileName) + " failed");
  }
  appender.end = walk.wholeEnd;
  pc::ConsoleWriteLine("Repaired " + Shown(archive.fileName) + ": cut off " + walk.tornWhat);
}

// The archive of fileName, open for reading and writing; created with an empty header when no
// file of its name exists. Never replaces a file; a file that is not a regular one is refused.
host::LockedFile::Opened OpenOrCreate(Archive& archive, host::LockedFile& file) {
  const std::string& fileName = archive.fileName;
  // An existing archive is found as DOS found it, whatever the case of its name's letters.
  host::LockedFile::Opened opened = file.OpenExisting(common::FindAsDos(fileName));
  if (opened != host::LockedFile::Opened::kMissing) return opened;
  std::array<uint8_t, kArchiveHeaderSize> empty;
  EncodeArchiveHeader(ArchiveHeader{}, empty.data());
  // Made whole under its name, so that a run that opens it at once finds the header; when
  // another run has just made it, that one is taken.
  const auto created = host::LockedFile::CreateHolding(fileName, empty.data(), empty.size());
  if (created == host::LockedFile::Created::kFailed) return host::LockedFile::Opened::kMissing;
  return file.OpenExisting(fileName);
}

// The archive opened for this run's additions and locked, its header taken, its torn end
// repaired and its names learned; kept from the first addition to Done.
Appender& Opened(Archive& archive) {
  if (archive.appender) return *archive.appender;
  archive.appender = std::make_unique<Appender>();
  Appender& appender = *archive.appender;
  const std::string shownName = Shown(archive.fileName);
  switch (OpenOrCreate(archive, appender.file)) {
    case host::LockedFile::Opened::kOpen:
      break;
    case host::LockedFile::Opened::kMissing:
      Stop(archive, exit_codes::kCantCreat, "Unable to create " + shownName);
    case host::LockedFile::Opened::kNotRegular:
      Stop(archive, exit_codes::kCantCreat,
           shownName + " is not a regular file, so it cannot be an archive");
    case host::LockedFile::Opened::kFailed:
      Stop(archive, exit_codes::kCantCreat, shownName + " exists but cannot be opened for writing");
  }
  const auto waiting = [&shownName] {
    pc::ConsoleWriteLine(shownName + " is being written by another program; waiting");
  };
  if (!appender.file.LockExclusive(waiting)) {
    Stop(archive, exit_codes::kCantCreat, shownName + " cannot be locked against other writers");
  }
  // Read only once the lock is held: the run before may have grown it meanwhile.
  std::array<uint8_t, kArchiveHeaderSize> bytes{};
  const int64_t got = appender.file.ReadAt(0, bytes.data(), bytes.size());
  const std::optional<ArchiveHeader> found =
      ArchiveHeaderIn({bytes.data(), static_cast<size_t>(std::max<int64_t>(got, 0))});
  if (!found) Refuse(archive, 1);
  archive.header.count = found->count;
  archive.header.total = found->total;
  const int64_t end = appender.file.Size();
  if (end < 0) Stop(archive, exit_codes::kIoErr, "Reading " + shownName + " failed");
  appender.end = end;
  const Walk walk = WalkEntries(archive, end);
  if (walk.torn >= 0) Repair(archive, walk);
  return appender;
}

// Sizes and the archive's total are signed 32-bit numbers: the archive must not grow past them.
bool HasRoom(int64_t end, int64_t dataSize) {
  return dataSize <= kLargestArchive - end - static_cast<int64_t>(kEntryHeaderSize);
}
std::string NoRoom(const Archive& archive, const std::string& sourceName) {
  return Shown(sourceName) + " cannot be added: " + Shown(archive.fileName) +
         " would grow past 2147483647 bytes";
}

// The entry's header at the end of the archive, for `entry.size` bytes of data, under the
// source's name cut to 12 characters.
void WriteEntryHeader(Archive& archive, const std::string& sourceName, const Before& before) {
  EntryHeader& entry = archive.entry;
  entry = NewEntryHeader(sourceName, entry.size);
  std::array<uint8_t, kEntryHeaderSize> entryBytes;
  EncodeEntryHeader(entry, entryBytes.data());
  if (!archive.appender->file.WriteAt(before.length, entryBytes.data(), entryBytes.size())) {
    Undo(archive, before, exit_codes::kCantCreat, "Writing failed");
  }
}

// The source copied to its end through the caller's buffer, a chunk at a time, whatever size
// the file system reported for it (a file of /proc reports 0, a pipe none). The entry header
// goes first, claiming all the room the archive has left, so that until SealEntry gives it the
// size copied, an addition cut off at any point leaves an entry that runs past the end of the
// file, which the next run cuts away. Returns the number of bytes copied.
int64_t CopyEntry(Archive& archive, common::File& source, const std::string& sourceName,
                  const Before& before) {
  host::LockedFile& file = archive.appender->file;
  const int64_t dataStart = before.length + static_cast<int64_t>(kEntryHeaderSize);
  const int64_t room = kLargestArchive - dataStart;
  archive.entry.size = static_cast<int32_t>(room);
  WriteEntryHeader(archive, sourceName, before);
  // What the file system says a regular file holds goes in large pieces, holes kept; what is left
  // (all of a pipe's or a /proc file's bytes, or what the file grew by meanwhile) goes through
  // the caller's buffer as DOS copied it, and the end of the source is met there.
  const host::LockedFile::Copied fast = file.CopyFrom(source, dataStart, room);
  if (fast.failed == host::LockedFile::Copied::Failed::kReading) {
    Undo(archive, before, exit_codes::kIoErr, "Reading " + Shown(sourceName) + " failed");
  }
  if (fast.failed == host::LockedFile::Copied::Failed::kWriting) {
    Undo(archive, before, exit_codes::kCantCreat, "Writing " + Shown(archive.fileName) + " failed");
  }
  int64_t copied = fast.bytes;
  if (fast.atEnd) return copied;
  for (;;) {
    const size_t chunk = source.Read(archive.buffer, static_cast<size_t>(kCopyChunk));
    if (chunk < static_cast<size_t>(kCopyChunk) && source.Failed()) {
      Undo(archive, before, exit_codes::kIoErr, "Reading " + Shown(sourceName) + " failed");
    }
    if (static_cast<int64_t>(chunk) > room - copied) {
      Undo(archive, before, exit_codes::kCantCreat, NoRoom(archive, sourceName));
    }
    if (!file.WriteAt(dataStart + copied, archive.buffer, chunk)) {
      Undo(archive, before, exit_codes::kCantCreat,
           "Writing " + Shown(archive.fileName) + " failed");
    }
    copied += static_cast<int64_t>(chunk);
    if (chunk < static_cast<size_t>(kCopyChunk)) return copied;
  }
}

// The header counts the entry and takes the archive's new length.
void WriteArchiveHeader(Archive& archive, int64_t total, const Before& before) {
  archive.header.total = static_cast<int32_t>(total);
  ++archive.header.count;  // 16 bits, wrapping as the system's counter does
  std::array<uint8_t, kArchiveHeaderSize> newHeader;
  EncodeArchiveHeader(archive.header, newHeader.data());
  if (!archive.appender->file.WriteAt(0, newHeader.data(), newHeader.size())) {
    Undo(archive, before, exit_codes::kCantCreat, "Writing " + Shown(archive.fileName) + " failed");
  }
}

// The entry's size, written last: only now is the new entry whole, and the header already
// counts it.
void SealEntry(Archive& archive, int64_t copied, const Before& before) {
  archive.entry.size = static_cast<int32_t>(copied);
  std::array<uint8_t, 4> size;
  common::PutU32(size.data(), static_cast<uint32_t>(copied));
  if (!archive.appender->file.WriteAt(before.length + kEntrySizeField, size.data(), size.size())) {
    Undo(archive, before, exit_codes::kCantCreat, "Writing " + Shown(archive.fileName) + " failed");
  }
}

// One addition. With sync, the archive reaches the disk before the addition is reported: the
// last addition of a run is not reported until the whole run is safe.
void AddOne(Archive& archive, const std::string& sourceName, bool sync) {
  Appender& appender = Opened(archive);
  const std::string wanted = common::Cut(sourceName, kEntryNameMax);
  if (appender.storedNames.contains(wanted)) Refuse(archive, 6);
  if (!appender.damage.empty()) {
    LetGo(archive);
    FailDamaged(archive, appender.damage, wanted);
  }

  common::File source;
  if (!source.Open(sourceName, common::File::Mode::kRead)) Refuse(archive, 0);
  // The archive itself would be read while it grows: refused, and the run ends as after a file
  // that is missing.
  common::FileIdentity sourceFile;
  int64_t sourceSize = -1;
  const bool sourceKnown = source.Identity(sourceFile, sourceSize);
  if (!appender.identityKnown) appender.identityKnown = appender.file.Identity(appender.identity);
  if (sourceKnown && appender.identityKnown && sourceFile == appender.identity) {
    source.Close();
    Stop(archive, 0,
         Shown(sourceName) + " is the archive " + Shown(archive.fileName) +
             " itself, which cannot be added to it");
  }
  if (archive.buffer == nullptr) Refuse(archive, 3);
  // What the file system reports: a file of that size can be refused before anything is written.
  // A regular file's length is known from the look above; anything else is asked how far it
  // seeks (a block device reports its size no other way).
  if (sourceSize < 0) sourceSize = source.Size();
  if (!HasRoom(appender.end, std::max<int64_t>(sourceSize, 0))) {
    Stop(archive, exit_codes::kCantCreat, NoRoom(archive, sourceName));
  }

  Before before;
  EncodeArchiveHeader(archive.header, before.header.data());
  before.length = appender.end;
  appender.synced = false;
  const int64_t copied = CopyEntry(archive, source, sourceName, before);
  source.Close();
  const int64_t total = before.length + static_cast<int64_t>(kEntryHeaderSize) + copied;
  WriteArchiveHeader(archive, total, before);
  SealEntry(archive, copied, before);
  if (sync) {
    if (!appender.file.Sync()) {
      Undo(archive, before, exit_codes::kCantCreat,
           "Writing " + Shown(archive.fileName) + " failed");
    }
    appender.synced = true;
  }
  appender.end = total;
  appender.storedNames.insert(wanted);
  pc::ConsoleWriteLine(Shown(sourceName) + " - Added.");
}

// A line of the list that names a file; `cut` when the list holds more of it than a short
// string keeps, which would name another file.
struct ListedName {
  std::string name;
  bool cut = false;
};

// The next line of the list that names a file: an empty line names none and is passed over
// rather than ending the list with error 0. An empty name at the end of the list.
ListedName NextName(common::TextFile& list) {
  while (!list.AtEnd()) {
    ListedName listed{list.ReadLine(), list.LastLineCut()};
    if (!listed.name.empty()) return listed;
  }
  return {};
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
  AddOne(*this, std::string(name), true);
}

void Archive::AddList(std::string_view listName) {
  const std::string path = common::ShortString(listName);
  common::TextFile list;
  if (!list.Open(path)) ArchiveError(4);
  // The list is read one name ahead, so that the last addition knows it is the last.
  ListedName listed = NextName(list);
  while (!listed.name.empty()) {
    if (listed.cut) {
      Stop(*this, exit_codes::kUsage,
           "A path in the list is longer than " + std::to_string(common::kShortStringMax) +
               " characters: \"" + Shown(listed.name) + "...\"");
    }
    // A NUL byte ends the name the system opens, while the whole line would be stored.
    if (listed.name.find('\0') != std::string::npos) {
      Stop(*this, exit_codes::kUsage,
           "A path in the list holds a NUL byte: \"" + Shown(listed.name) + "\"");
    }
    ListedName next = NextName(list);
    AddOne(*this, listed.name, next.name.empty());
    listed = std::move(next);
  }
}

}  // namespace archive
