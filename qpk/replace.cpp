/*
 * Rebuilds a whole archive in memory around one entry's new data, then writes it over the old one.
 * Each check that fails returns early with its own message and exit code, so the archive is
 * untouched until the new data and length are settled. The bytes before the data, the new data and
 * the bytes after it are then joined, and the size fields are patched in that copy.
 */
#include "replace.h"

#include <limits>

#include "archive/packing.h"
#include "base/exit_codes.h"
#include "base/printable.h"
#include "build.h"
#include "common/file.h"
#include "common/little_endian.h"
#include "kit_list.h"
#include "output_file.h"
#include "pc/pc.h"
#include "picture.h"

namespace qpk {

namespace {

void Say(const std::string& line) {
  pc::ConsoleWriteLine(line);
}

// Where the size field lies in an entry header, and the archive's total in its header.
constexpr size_t kSizeField = 18;
constexpr size_t kTotalField = 6;

}  // namespace

int ReplaceEntry(const OpenArchive& archive, const std::string& name, const std::string& file) {
  if (!archive.scan.damage.empty()) {
    Say(archive.name + " is damaged: " + archive.scan.damage + "; nothing is replaced");
    return exit_codes::kDataErr;
  }
  const StoredEntry* entry = archive.scan.Find(name);
  if (entry == nullptr) {
    Say("There is no entry " + base::Quoted(name) + " in " + archive.name);
    return exit_codes::kNoInput;
  }
  std::vector<uint8_t> data;
  const std::vector<uint8_t> old = EntryData(archive, *entry);
  QimPicture picture;
  // Conversion needs both a picture file and an entry that decodes as a QIM (DecodeQim gives an
  // empty string on success). Otherwise the file's bytes are stored unchanged, even a .png's.
  if (IsPictureFile(file) && DecodeQim(old, picture).empty()) {
    std::vector<uint8_t> palette = picture.palette;
    palette.resize(256 * 3, 0);
    std::string why;
    if (!common::FileExists(file)) {
      Say("Cannot read " + file);
      return exit_codes::kNoInput;
    }
    if (!MakePicture(file, picture.header.transparent != 0 ? 1 : 0, picture.header.delay, &palette,
                     false, data, why)) {
      Say(file + ": " + why);
      return exit_codes::kDataErr;
    }
  } else if (!common::ReadWholeFile(file, data)) {
    Say("Cannot read " + file);
    return exit_codes::kNoInput;
  }
  const int64_t length =
      archive.length - static_cast<int64_t>(old.size()) + static_cast<int64_t>(data.size());
  // Tested in 64 bits, ahead of the casts to uint32_t below, which would cut off a larger value
  // silently.
  if (length > std::numeric_limits<int32_t>::max()) {
    Say(archive.name + " would grow past 2147483647 bytes");
    return exit_codes::kCantCreat;
  }

  std::vector<uint8_t> bytes = ReadArchiveBytes(archive, 0, entry->dataOffset);
  bytes.insert(bytes.end(), data.begin(), data.end());
  // For 1000 bytes with 200 of data at 100, after is 300 and rest has 700; 50 new bytes give 100 +
  // 50 + 700 = 850, which is length.
  const int64_t after = entry->dataOffset + entry->size;
  const std::vector<uint8_t> rest = ReadArchiveBytes(archive, after, archive.length - after);
  bytes.insert(bytes.end(), rest.begin(), rest.end());
  // The header's old offset still holds here because it lies ahead of the data, in the part that
  // did not move.
  common::PutU32(&bytes[static_cast<size_t>(entry->headerOffset) + kSizeField],
                 static_cast<uint32_t>(data.size()));
  if (archive.scan.header.total == archive.length) {
    common::PutU32(&bytes[kTotalField], static_cast<uint32_t>(length));
  }
  std::string error;
  if (WriteBytesWhole(archive.name, true, bytes, error) != Written::kDone) {
    Say("Cannot write " + archive.name + ": " + error + "; it is left as it was");
    return exit_codes::kCantCreat;
  }
  Say("Replaced " + base::Quoted(entry->name) + " in " + archive.name + ": " +
      std::to_string(data.size()) + " bytes, " + std::to_string(old.size()) + " before");
  return 0;
}

}  // namespace qpk
