// The QPK resource archive: one file holding named entries one after another.
//
// Layout (little-endian): a 10-byte ArchiveHeader, then from offset 10 the entries, each a
// 22-byte EntryHeader followed by the entry's data, up to the end of the file.
//
// One unit shared by both programs: `cartoon` reads (Open, Read), `ArcMake` writes (Init,
// AddFile, AddList); SetName, SetBuffer, Find and ArchiveError are common.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>

#include "common/file.h"
#include "host/locked_file.h"

namespace archive {

constexpr size_t kArchiveHeaderSize = 10;
constexpr size_t kEntryHeaderSize = 22;
constexpr size_t kEntryNameMax = 12;

struct ArchiveHeader {
  char magic[4] = {'Q', 'P', 'K', '>'};
  uint16_t count = 0;  // entries added
  int32_t total = 0;   // size of the whole file after the last addition
};

struct EntryHeader {
  uint8_t nameLength = 0;  // 0 to 12
  char name[kEntryNameMax] = {};
  uint8_t mark = 146;       // written in every entry, read by nobody
  int32_t dataOffset = 22;  // written in every entry, read by nobody
  int32_t size = 0;         // data bytes after the header
};

// ArcMake's hold on its archive from the first addition of a run to Done: the file, locked
// against other writers all that time, and what one walk over its entries learned, so that a
// list costs one pass over the archive, not one per file.
struct Appender {
  host::LockedFile file;
  std::unordered_set<std::string> storedNames;  // every name a search from the start would find
  std::string damage;  // the damage the walk met after those names; empty when it met none
  int64_t end = 0;     // the archive's length, where the next entry goes
  bool synced = true;  // everything written has reached the disk
  // The archive's own identity, looked at once, to refuse adding the archive to itself.
  common::FileIdentity identity;
  bool identityKnown = false;
};

class Archive {
 public:
  // The reader's constructor: opens the existing file and checks its magic (errors 2 and 1).
  static std::unique_ptr<Archive> Open(std::string_view name);
  // The writer's constructor: touches no file.
  static std::unique_ptr<Archive> Init(std::string_view name);
  // Done: the destructor closes the file (and lets ArcMake's lock go); it never frees `buffer`.
  ~Archive();

  void SetName(std::string_view name);
  void SetBuffer(void* p) { buffer = static_cast<uint8_t*>(p); }
  // Whether the archive holds an entry of that name (first 12 characters, compared exactly);
  // leaves `file` at the entry's data. An entry header cut short, or an entry with a negative
  // size or running past the end of the file, met before the name, ends the program (exit 65).
  bool Find(std::string_view name);
  // Delivers the next chunk of the named entry into `buffer`: at most n bytes, never more than
  // what is left of the entry. Returns how many bytes were delivered. Starting an entry whose
  // data do not lie in the file ends the program (exit 65).
  uint16_t Read(std::string_view name, uint16_t n);

  // The additions: the archive is opened and locked at the first one and kept until Done. A
  // torn last entry (an addition cut off part-way) is cut away first, with one line.
  void AddFile(std::string_view name);
  void AddList(std::string_view listName);

  ArchiveHeader header;
  EntryHeader entry;
  uint8_t* buffer = nullptr;  // caller's memory
  std::string fileName;       // up to 255 characters
  common::File file;
  int32_t remaining = 0;  // bytes of the current entry not yet delivered; 0: none in progress
  int32_t dataPos = 0;
  bool atEnd = false;
  std::unique_ptr<Appender> appender;  // ArcMake's, from its first addition to Done
};

// Writes the message of code (0 to 6) as one line, waits for a key, ends the program with code.
[[noreturn]] void ArchiveError(uint8_t code);

}  // namespace archive
