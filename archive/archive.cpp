// The archive unit's common and reading side: SetName, Find, Open, Read, the destructor and
// ArchiveError.
#include "archive/archive.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "archive/entries.h"
#include "archive_internal.h"
#include "base/printable.h"
#include "common/file.h"
#include "common/short_string.h"
#include "common/wait_key.h"
#include "pc/pc.h"

namespace archive {

namespace detail {

void FailDamaged(const Archive& archive, std::string_view what, std::string_view wanted) {
  std::string line = base::Printable(archive.fileName) + " is damaged: " + std::string(what);
  if (!wanted.empty()) line += " (looking for " + base::Quoted(wanted) + ")";
  Fail(exit_codes::kDataErr, line);
}

}  // namespace detail

using namespace detail;

std::unique_ptr<Archive> Archive::Open(std::string_view name) {
  auto archive = std::unique_ptr<Archive>(new Archive());
  archive->header = ArchiveHeader{};
  archive->buffer = nullptr;
  archive->SetName(name);
  archive->remaining = 0;
  bool notRegular = false;
  if (!archive->file.OpenRegular(archive->fileName, notRegular)) {
    // A FIFO or a device is never an archive, and reading one could wait for ever.
    if (notRegular) {
      Fail(exit_codes::kNoInput, base::Printable(archive->fileName) +
                                     " is not a regular file, so it cannot be an archive");
    }
    ArchiveError(2);
  }
  std::array<uint8_t, kArchiveHeaderSize> bytes{};
  const size_t got = archive->file.Read(bytes.data(), bytes.size());
  const std::optional<ArchiveHeader> header = ArchiveHeaderIn({bytes.data(), got});
  if (!header) ArchiveError(1);
  archive->header = *header;
  return archive;
}

Archive::~Archive() {
  file.Close();
  if (appender) appender->file.Close();
}

void Archive::SetName(std::string_view name) {
  fileName = common::ShortString(name);
}

namespace {

// The walk over one archive's entries, kept across its opens while the file is unchanged: the
// file is still opened and closed once per picture as DOS did, but an unchanged file would give
// the same walk again, so 142 pictures cost one walk and not 142.
struct Index {
  host::FileState identity;
  std::vector<WalkStep> steps;  // every step of the walk; the last is where it stopped
  std::unordered_map<std::string, size_t> first;  // a name's first step: what a search meets
};

// The walks kept, one per file (device and inode) read; the programs read one or two archives.
std::vector<Index>& Kept() {
  static std::vector<Index> kept;
  return kept;
}

// The walk from the start up to the end of the file or the first damage (or failed read).
Index Walk(common::File& file, int64_t end) {
  Index index;
  EntryWalker walker(end, [&file](int64_t offset, uint8_t* out, size_t n) -> int64_t {
    return file.Seek(offset) ? static_cast<int64_t>(file.Read(out, n)) : 0;
  });
  for (;;) {
    const WalkStep& step = walker.Next();
    index.steps.push_back(step);
    // A name is compared before the size: a damaged entry is found too.
    if (step.HasEntry() && step.entry.nameLength <= kEntryNameMax) {
      index.first.emplace(std::string(step.entry.name, step.entry.nameLength),
                          index.steps.size() - 1);
    }
    if (step.met != Met::kEntry) return index;
  }
}

// The walk for file as it stands: the one kept while its identity holds, else a new one, kept
// when the file is settled and the walk did not fail to read.
const Index& WalkFor(common::File& file, int64_t end, Index& fresh) {
  const std::optional<host::FileState> identity = file.SettledState();
  std::vector<Index>& kept = Kept();
  auto same = kept.end();
  if (identity) {
    same = std::find_if(kept.begin(), kept.end(), [&identity](const Index& index) {
      return index.identity.device == identity->device && index.identity.inode == identity->inode;
    });
    if (same != kept.end() && same->identity == *identity) return *same;
  }
  fresh = Walk(file, end);
  if (!identity || fresh.steps.back().met == Met::kReadFailed) return fresh;
  fresh.identity = *identity;
  if (same != kept.end()) {
    *same = std::move(fresh);
    return *same;
  }
  kept.push_back(std::move(fresh));
  return kept.back();
}

}  // namespace

namespace {

// Find, which also gives the size of the file it found the entry in, for Read's check of it.
bool FindEntry(Archive& archive, std::string_view name, int64_t& end) {
  const std::string wanted = common::Cut(name, kEntryNameMax);
  // Only called between entries; there is no answer while one is in progress.
  if (archive.remaining != 0) return false;
  common::File& file = archive.file;
  end = file.Size();
  if (end < 0) Fail(exit_codes::kIoErr, "Reading " + archive.fileName + " failed");
  Index fresh;
  const Index& index = WalkFor(file, end, fresh);
  // The search stops at the first entry of the name, or else where the walk stopped, with the
  // last entry it passed as the one it holds.
  const auto found = index.first.find(wanted);
  const size_t stop = found != index.first.end() ? found->second : index.steps.size() - 1;
  for (size_t i = stop + 1; i-- > 0;) {
    if (index.steps[i].HasEntry()) {
      archive.entry = index.steps[i].entry;
      archive.dataPos = static_cast<int32_t>(index.steps[i].DataOffset());
      break;
    }
  }
  const WalkStep& step = index.steps[stop];
  if (found != index.first.end()) {
    if (!file.Seek(step.DataOffset())) {
      Fail(exit_codes::kIoErr, "Reading " + archive.fileName + " failed");
    }
    return true;
  }
  if (step.met == Met::kReadFailed) {
    Fail(exit_codes::kIoErr, "Reading " + archive.fileName + " failed");
  }
  if (step.met != Met::kEnd) FailDamaged(archive, Damage(step), wanted);
  file.Seek(end);
  return false;
}

}  // namespace

bool Archive::Find(std::string_view name) {
  int64_t end = 0;
  return FindEntry(*this, name, end);
}

uint16_t Archive::Read(std::string_view name, uint16_t n) {
  if (remaining == 0) {
    const std::string wanted = common::Cut(name, kEntryNameMax);
    // The file's size as the search found it a moment ago, not a second look at the file (one
    // call to the system more for each picture).
    int64_t end = 0;
    if (!FindEntry(*this, wanted, end)) ArchiveError(5);
    if (buffer == nullptr) ArchiveError(3);
    const int64_t headerAt = dataPos - static_cast<int64_t>(kEntryHeaderSize);
    const WalkStep found{Judge(entry, headerAt, end), headerAt, entry};
    if (found.met != Met::kEntry) FailDamaged(*this, Damage(found), {});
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
