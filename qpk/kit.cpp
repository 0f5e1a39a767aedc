/*
 * Walks an archive's entries in scan order and turns the reachable ones into files plus lines of a
 * list that can be packed again. An entry that NotAsImgconvWrites passes is decoded and written as
 * an indexed PNG; the others are copied byte for byte. The loop gathers the text of the lists, the
 * show's palette and the exit code, so those files are written after it. A single FileNames hands
 * out the entries' names, which keeps two entries from landing on one file.
 */
#include "kit.h"

#include <map>
#include <set>

#include "base/exit_codes.h"
#include "base/printable.h"
#include "base/vga.h"
#include "cartoon/program.h"
#include "cast_page.h"
#include "check.h"
#include "colours.h"
#include "common/file.h"
#include "host/directories.h"
#include "host/picture/png_writer.h"
#include "imgconv/pcx_writer.h"
#include "kit_list.h"
#include "output_file.h"
#include "pc/pc.h"
#include "picture.h"

namespace qpk {

namespace {

void Say(const std::string& line) {
  pc::ConsoleWriteLine(line);
}

// File names given out in the folder, each once.
class FileNames {
 public:
  // The kit's own file names are taken from the start, with or without pcx, so an entry called
  // entries.lst is stored as entries.lst~2 and the list keeps its name.
  FileNames() {
    for (const char* name : {kKitList, kKitPalette, kKitCast, kKitImgconvList, kKitArcmakeList}) {
      taken_.insert(name);
    }
  }
  // stem + extension, or with "~2", "~3", ... after the stem where that is taken.
  std::string Take(const std::string& stem, const std::string& extension) {
    // The comparison is exact, letter case included. With HERO.png taken, a second HERO.png
    // becomes HERO~2.png and a third HERO~3.png; the number goes before the extension, so the file
    // keeps its ending.
    std::string name = stem + extension;
    for (int n = 2; taken_.contains(name); ++n) name = stem + "~" + std::to_string(n) + extension;
    taken_.insert(name);
    return name;
  }

 private:
  std::set<std::string> taken_;
};

// The name made fit for a file: '/' and control bytes as '_'.
std::string FileStem(std::string_view name, int64_t position) {
  // These three names cannot name a file in a folder, so the entry's position stands in: an empty
  // name at position 7 gives entry7.
  if (name.empty() || name == "." || name == "..") return "entry" + std::to_string(position);
  std::string stem;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    // Two different names can become the same stem here, as a/b and a_b do; FileNames.Take tells
    // them apart afterwards.
    stem += c == '/' || byte < 32 || byte == 127 ? '_' : c;
  }
  return stem;
}

// The stem of a picture's files: its name without ".qim".
std::string PictureStem(const std::string& name, int64_t position) {
  std::string stem = name;
  // A name of just ".qim" has four characters and is left whole, since cutting it would leave an
  // empty stem.
  if (stem.size() > 4) {
    std::string end = stem.substr(stem.size() - 4);
    // Only the copied ending is lowered, so HERO.QIM gives HERO with its own letter case.
    for (char& c : end) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (end == ".qim") stem.resize(stem.size() - 4);
  }
  return FileStem(stem, position);
}

// Turns 6-bit palette levels into the 8-bit ones that the PNG and PCX writers are given. The mask
// drops the top two bits, so a byte of 64 counts as 0.
std::vector<uint8_t> Widened(const std::vector<uint8_t>& dac) {
  std::vector<uint8_t> colours(dac.size());
  for (size_t i = 0; i < dac.size(); ++i) colours[i] = vga::DacTo8Bit(dac[i] & 63);
  return colours;
}

std::vector<uint8_t> Bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

}  // namespace

// The folder is checked and made first; a failure there returns before anything is written. After
// that a failed file only sets the exit code and the work goes on, so a kit can be partly written
// and the closing line still appears. Callers must go by the returned code.
int MakeKit(const OpenArchive& archive, const std::string& directory, bool pcx, bool force) {
  if (common::NameTaken(directory) && !common::IsDirectory(directory)) {
    Say(directory + " is not a directory");
    return exit_codes::kCantCreat;
  }
  if (common::IsDirectory(directory)) {
    // No value means that the folder could not be read, which is refused even with force; only a
    // folder known to hold something is let through by it.
    const std::optional<bool> empty = host::DirectoryIsEmpty(directory);
    if (!empty) {
      Say("Cannot read the directory " + directory);
      return exit_codes::kCantCreat;
    }
    if (!*empty && !force) {
      Say(directory + " is not empty; --force writes the kit into it");
      return exit_codes::kCantCreat;
    }
  }
  std::string error;
  if (!host::MakeDirectories(directory, error)) {
    Say("Cannot make the directory " + directory + ": " + error);
    return exit_codes::kCantCreat;
  }

  int code = 0;
  // Reports a failure and remembers it in code without stopping the loop. An empty reason on
  // failure is reported as a file that already exists.
  const auto write = [&](const std::string& file, const std::vector<uint8_t>& bytes) {
    const std::string path = directory + "/" + file;
    std::string why;
    if (WriteBytesWhole(path, force, bytes, why) != Written::kDone) {
      Say("Cannot write " + path + (why.empty() ? ": it exists" : ": " + why));
      code = exit_codes::kCantCreat;
    }
  };

  KitList list;
  std::string imgconvList;
  std::string arcmakeList;
  FileNames names;
  std::vector<uint8_t> showPalette;
  int pictures = 0;
  int kept = 0;
  for (const StoredEntry& entry : archive.scan.entries) {
    const std::string shown = base::Quoted(entry.name);
    // A shadowedBy of 0 means that no other entry hides this one, which leaves the name's length
    // as the reason. Entries left out here appear in none of the lists and are not counted at the
    // end.
    if (!entry.Reachable()) {
      Say("Left out: entry " + std::to_string(entry.position) + " " + shown + ", " +
          (entry.shadowedBy != 0 ? "which no reader finds: entry " +
                                       std::to_string(entry.shadowedBy) + " has the same name"
                                 : std::string("whose name length is above 12")));
      continue;
    }
    const std::vector<uint8_t> data = EntryData(archive, entry);
    const std::string unfit = UnsafeName(entry.name);
    QimPicture picture;
    // Does two jobs: it fills picture, and it returns why the data is not a picture as IMGCONV
    // writes it. The fields of picture are used only where that reason is empty.
    const std::string notImgconv = NotAsImgconvWrites(data, picture);
    KitEntry line;
    line.name = entry.name;
    if (notImgconv.empty()) {
      ++pictures;
      const std::string stem = PictureStem(entry.name, entry.position);
      line.file = names.Take(stem, ".png");
      line.picture = true;
      line.wait = picture.header.delay;
      line.transparent = picture.header.transparent;
      const std::vector<uint8_t> colours = Widened(picture.palette);
      std::vector<uint8_t> alpha(256, 255);
      // Transparency goes by colour index, not by place: if the top-left pixel has index 5,
      // alpha[5] becomes 0 and all pixels of index 5 vanish from the PNG.
      if (picture.header.transparent != 0) alpha[picture.pixels[0]] = 0;
      const std::string path = directory + "/" + line.file;
      std::string why;
      const Written written = WriteFileWhole(
          path, force,
          [&](std::vector<uint8_t>& png, std::string& reason) {
            return host::picture::EncodePngIndexed(picture.header.width, picture.header.height,
                                                   picture.pixels.data(), colours, alpha, png,
                                                   reason);
          },
          why);
      if (written != Written::kDone) {
        Say("Cannot write " + path + (why.empty() ? ": it exists" : ": " + why));
        code = exit_codes::kCantCreat;
      }
      // The palette is kept as stored, not widened, for the GPL text after the loop.
      if (entry.name == cartoon::kScreenPicture) showPalette = picture.palette;
      if (pcx) {
        // Taken separately from the PNG's name, so the two can carry different numbers: where only
        // HERO.png was taken before, the pair is HERO~2.png and HERO.pcx.
        const std::string pcxFile = names.Take(stem, ".pcx");
        write(pcxFile, imgconv::EncodePcxFile(picture.header.width, picture.header.height,
                                              picture.pixels.data(), colours.data()));
        if (unfit.empty()) {
          // Four lines a picture, in this order: entry name, PCX file, transparency, wait. They
          // end in CR LF, unlike the lines of the kit's own list.
          imgconvList += entry.name + "\r\n" + pcxFile + "\r\n" +
                         std::to_string(picture.header.transparent) + "\r\n" +
                         std::to_string(picture.header.delay) + "\r\n";
        }
      }
    } else {
      // The whole name is the stem and the extension is empty, so a second A.TXT becomes A.TXT~2.
      line.file = names.Take(FileStem(entry.name, entry.position), "");
      write(line.file, data);
      // A QIM that IMGCONV would not write goes back as it is; any other file ArcMake packs.
      const bool qim = data.size() >= 4 && std::string(data.begin(), data.begin() + 4) == "QIM>";
      if (qim) {
        ++kept;
        Say("Kept as it is: " + shown + ", since " + notImgconv +
            "; qpk build and ArcMake pack it again byte for byte");
      }
    }
    if (pcx) {
      if (!unfit.empty()) {
        Say("ArcMake cannot make " + shown + " again: " + unfit + "; qpk build does");
      } else if (!line.picture && line.file != entry.name) {
        // A copied file must bear the entry's exact name to go into ArcMake's list. A picture is
        // exempt, because the IMGCONV list already pairs the entry's name with its PCX file.
        Say("ArcMake cannot make " + shown + " again: the kit holds it as " +
            base::Quoted(line.file) + "; qpk build does");
      } else {
        arcmakeList += entry.name + "\r\n";
      }
    }
    // The line is added even where its file could not be written, so the list stays complete and
    // the exit code tells of the failure.
    list.entries.push_back(line);
  }

  // Must come before the list is written, because KitListText puts in the palette line only when
  // list.palette is set. Without a screen picture there is neither file nor line.
  if (!showPalette.empty()) {
    list.palette = kKitPalette;
    write(kKitPalette, Bytes(GplText(showPalette, "The palette of " + archive.name + "'s " +
                                                      cartoon::kScreenPicture)));
  }
  write(kKitList, Bytes(KitListText(list, archive.name)));
  if (pcx) {
    write(kKitImgconvList, Bytes(imgconvList));
    write(kKitArcmakeList, Bytes(arcmakeList));
  }

  const std::vector<std::string> problems = CheckShow(archive);
  std::map<std::string, EntryDraws> draws;
  // The show is watched only if the check found no problems and the archive's name has at most 255
  // characters. Otherwise CastPage gets a null pointer in place of the draws, along with the
  // problems.
  const bool plays = problems.empty() && archive.name.size() <= 255;
  if (plays) draws = WatchShow(archive.name);
  write(kKitCast, Bytes(CastPage(archive, plays ? &draws : nullptr, problems)));

  if (!archive.scan.damage.empty()) {
    Say(archive.name + " is damaged: " + archive.scan.damage);
    // A write failure keeps its own code; damage sets one only where all else went well.
    if (code == 0) code = exit_codes::kDataErr;
  }
  Say("Wrote the kit of " + archive.name + " into " + directory + ": " +
      std::to_string(list.entries.size()) + " entries, " + std::to_string(pictures) +
      " of them pictures" + (kept > 0 ? ", " + std::to_string(kept) + " kept as they are" : ""));
  return code;
}

}  // namespace qpk
