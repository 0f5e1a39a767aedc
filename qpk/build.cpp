/*
 * Builds a QPK archive from a kit, a folder with a list that names its entries. BuildKit runs
 * BuildOnce one time, or again after each settled change when watching; BuildOnce has MakeArchive
 * read the list, convert pictures to QIM, check them against the show's needs and pack the result.
 * Problems are gathered in the shared Build instead of stopping at the first, so that one run
 * reports as many as it can. Nothing is written unless that list stays empty. The set of files
 * read goes back to the caller even after a failure, because the watch depends on it.
 */
#include "build.h"

#include <map>
#include <optional>
#include <set>

#include "archive/packing.h"
#include "base/exit_codes.h"
#include "base/printable.h"
#include "cartoon/cast.h"
#include "cartoon/program.h"
#include "colours.h"
#include "common/file.h"
#include "engine/image.h"
#include "host/file_stamp.h"
#include "host/picture/png_reader.h"
#include "host/signals.h"
#include "host/wall_clock.h"
#include "imgconv/pcx.h"
#include "imgconv/qim_writer.h"
#include "kit.h"
#include "kit_list.h"
#include "output_file.h"
#include "pc/pc.h"
#include "picture.h"

namespace qpk {

namespace {

void Say(const std::string& line) {
  pc::ConsoleWriteLine(line);
}

// The limit applies to width times height: 320 x 200 is 64,000 and fits, 256 x 256 is 65,536 and
// does not.
constexpr size_t kMostPixels = 65535;

// A picture made from a kit's file: its pixels and its 256 colours of DAC values.
struct Indexed {
  uint16_t width = 0;
  uint16_t height = 0;
  std::vector<uint8_t> indices;
  // Three components a colour, each 0 to 63; colours that the source does not give stay black.
  std::vector<uint8_t> dac = std::vector<uint8_t>(256 * 3, 0);
};

// One build: what it read, what it found wrong, and what it made.
struct Build {
  std::string directory;
  std::string listPath;
  // Any text in here makes the build fail, so it is for errors only, not for remarks.
  std::vector<std::string> problems;
  // A path is added before its file is opened, so a missing file is watched too and the build runs
  // again when it turns up.
  std::set<std::string> sources;  // every file it read, for --watch
};

std::string PathIn(const Build& build, const std::string& file) {
  return build.directory + "/" + file;
}

// The palette that pictures of colours are mapped to: a GIMP palette, or the colours of a
// picture (PNG, PCX or QIM).
bool ReadPalette(const std::string& path, std::vector<uint8_t>& dac, std::string& why) {
  std::vector<uint8_t> bytes;
  if (!common::ReadWholeFile(path, bytes)) {
    why = "it cannot be read";
    return false;
  }
  const std::string text(bytes.begin(), bytes.end());
  // The kind is told mostly by the first bytes, not by the file's extension. Each format
  // recognised here returns by itself, and whatever is left is tried as a PNG, whose reader then
  // supplies the reason for refusal.
  if (text.rfind("GIMP Palette", 0) == 0) return ReadGpl(text, dac, why);
  if (bytes.size() >= 4 && text.rfind("QIM>", 0) == 0) {
    QimPicture picture;
    const std::string problem = DecodeQim(bytes, picture);
    if (!problem.empty()) {
      why = problem;
      return false;
    }
    dac = picture.palette;
    // A QIM may hold fewer than 256 colours; the rest are filled with 0 so that users of the
    // palette can count on 768 bytes.
    dac.resize(256 * 3, 0);
    return true;
  }
  if (IsPictureFile(path) && bytes.size() > 769 && bytes[0] == 10) {
    // In a PCX file of 256 colours the palette is the last 768 bytes, and the byte before it must
    // be 12.
    if (bytes[bytes.size() - 769] != 12) {
      why = "it is a PCX file without a 256-colour palette";
      return false;
    }
    dac.assign(bytes.end() - 768, bytes.end());
    // From 8 bits a component to the DAC's 6: 255 becomes 63 and 128 becomes 32.
    for (uint8_t& component : dac) component = static_cast<uint8_t>(component >> 2);
    return true;
  }
  host::picture::PngPicture png;
  if (!host::picture::ReadPng(path, png, why)) {
    why = "it is no GIMP palette, QIM, PCX or PNG picture (" + why + ")";
    return false;
  }
  // A PNG of true colours or greys names no set of 256 colours that could be taken over.
  if (png.kind != host::picture::PngKind::kIndexed) {
    why = "it is a PNG picture without a palette";
    return false;
  }
  dac.assign(256 * 3, 0);
  for (size_t i = 0; i < png.palette.size(); ++i)
    dac[i] = static_cast<uint8_t>(png.palette[i] >> 2);
  return true;
}

// A PNG picture brought to 256 colours: indexed as it is, the others mapped to the palette.
// Fully see-through pixels become the key colour. Returns false with the reason.
bool FromPng(const std::string& path, uint8_t transparent, const std::vector<uint8_t>* palette,
             bool dither, Indexed& out, std::string& why) {
  host::picture::PngPicture png;
  if (!host::picture::ReadPng(path, png, why)) return false;
  // Multiplied as size_t so that large sizes do not wrap round. Passing this test also means that
  // neither side exceeds 65,535, so the casts to uint16_t below lose nothing.
  if (size_t(png.width) * size_t(png.height) > kMostPixels) {
    why = "it is " + std::to_string(png.width) + " x " + std::to_string(png.height) +
          " pixels, more than the 65,535 a picture holds";
    return false;
  }
  out.width = static_cast<uint16_t>(png.width);
  out.height = static_cast<uint16_t>(png.height);
  const size_t pixels = size_t(png.width) * size_t(png.height);
  std::vector<bool> seeThrough(pixels, false);
  if (png.kind == host::picture::PngKind::kIndexed) {
    // An indexed picture keeps its own indices and colours; the list's palette and the dither
    // setting have no effect on it.
    out.indices = png.indices;
    for (size_t i = 0; i < png.palette.size() && i < out.dac.size(); ++i) {
      out.dac[i] = static_cast<uint8_t>(png.palette[i] >> 2);
    }
    for (size_t p = 0; p < pixels; ++p) {
      const uint8_t index = png.indices[p];
      // paletteAlpha can be shorter than the palette, and colours beyond its end count as opaque.
      // Only an alpha of 0 makes a pixel see-through; a half-transparent colour is drawn in full.
      seeThrough[p] = index < png.paletteAlpha.size() && png.paletteAlpha[index] == 0;
    }
  } else {
    if (palette == nullptr) {
      why = "it is not indexed, and the list names no palette to map its colours to";
      return false;
    }
    out.dac = *palette;
    out.indices = NearestColours(png.rgba, png.width, *palette, dither);
    // Four bytes a pixel, with alpha as the fourth. The nearest colour found for such a pixel is
    // of no use and is overwritten with the key below.
    for (size_t p = 0; p < pixels; ++p) seeThrough[p] = png.rgba[p * 4 + 3] == 0;
  }
  bool anySeeThrough = false;
  for (const bool clear : seeThrough) anySeeThrough = anySeeThrough || clear;
  if (!anySeeThrough) return true;
  if (transparent == 0) {
    why = "it has see-through pixels, but the list gives it transparency 0, which draws them";
    return false;
  }
  // MakePicture hands the first pixel's index to the QIM writer as the key colour, so that pixel
  // has to be one of the see-through ones.
  if (!seeThrough[0]) {
    why =
        "its top-left pixel is not see-through, but others are: the show leaves out the colour "
        "of the top-left pixel, so make it see-through";
    return false;
  }
  // In an indexed picture the top-left index can serve as the key as it is: its alpha is 0, so no
  // opaque pixel carries it. Other see-through indices are folded into it: with 3 and 7 both clear
  // and 3 at the top left, every 7 becomes 3.
  uint8_t key = out.indices[0];
  if (png.kind != host::picture::PngKind::kIndexed) {
    // A colour that no pixel drawn has, so that none of them is left out with the see-through.
    std::vector<bool> used(256, false);
    // Only drawn pixels count as users of a colour. A mapped see-through pixel may have landed on
    // the same index as a drawn one, so its index cannot be taken as the key unchecked.
    for (size_t p = 0; p < pixels; ++p) {
      if (!seeThrough[p]) used[out.indices[p]] = true;
    }
    int free = -1;
    // The lowest unused index is taken: if drawn pixels use 0, 1 and 3, the key is 2. What colour
    // stands there does not matter, since the show leaves it out.
    for (int i = 0; i < 256 && free < 0; ++i) {
      if (!used[static_cast<size_t>(i)]) free = i;
    }
    if (free < 0) {
      why = "it uses all 256 colours of the palette: none is left for its see-through pixels";
      return false;
    }
    key = static_cast<uint8_t>(free);
  }
  for (size_t p = 0; p < pixels; ++p) {
    if (seeThrough[p]) out.indices[p] = key;
  }
  return true;
}

// A PCX picture read by IMGCONV's own reader; its refusal in its own words.
bool FromPcx(const std::string& path, uint8_t transparent, uint16_t wait, std::vector<uint8_t>& qim,
             std::string& why) {
  std::vector<std::string> lines;
  // IMGCONV reports on the console, so its lines are caught here and can become part of the reason
  // instead of appearing among qpk's own output.
  pc::StartEmbeddedTerminal([&lines](std::string_view line) { lines.emplace_back(line); });
  bool made = false;
  try {
    const std::unique_ptr<imgconv::PcxPicture> picture =
        imgconv::PcxPicture::Load(path, transparent);
    // The pixels come from IMGCONV's global PcxPixels, not from the picture object, so the QIM
    // bytes are made right after the load, while that buffer holds this picture.
    const imgconv::QimSource source{
        picture->width,    picture->height,         picture->lineLength, imgconv::PcxPixels.get(),
        picture->heldSize, picture->palette.data(), picture->keyColor};
    qim = imgconv::QimFileBytes(source, transparent, wait);
    made = true;
  } catch (const pc::ProgramEnded& ended) {
    // A refusal arrives as the end of the program, thrown as an exception; caught here, it costs
    // one entry and not the whole build. The reason reads "IMGCONV refuses it: first line: second
    // line", with the exit code given only when nothing was printed.
    why = "IMGCONV refuses it";
    for (const std::string& line : lines) why += ": " + line;
    if (lines.empty()) why += " (exit code " + std::to_string(ended.code) + ")";
  }
  // Needed after success and refusal alike: the embedded terminal's callback refers to the local
  // lines, which are gone once this returns.
  pc::StartTerminal();
  return made;
}

}  // namespace

bool MakePicture(const std::string& path, uint8_t transparent, uint16_t wait,
                 const std::vector<uint8_t>* palette, bool dither, std::vector<uint8_t>& qim,
                 std::string& why) {
  // PCX files take IMGCONV's path, where neither palette nor dither is used; anything else is read
  // as a PNG.
  if (IsPcxFile(path)) return FromPcx(path, transparent, wait, qim, why);
  Indexed picture;
  if (!FromPng(path, transparent, palette, dither, picture, why)) return false;
  // The indices are packed without padding, so the line length equals the width. The first index
  // goes in as the key colour, which is the one FromPng arranged for see-through pixels.
  const imgconv::QimSource source{
      picture.width,          picture.height,     picture.width,          picture.indices.data(),
      picture.indices.size(), picture.dac.data(), picture.indices.front()};
  qim = imgconv::QimFileBytes(source, transparent, wait);
  return true;
}

namespace {

// The entries whose pictures are the screen's backgrounds, which must fill it.
bool IsBackground(const std::string& name) {
  for (const cartoon::LoadStep& step : cartoon::LoadOrder()) {
    // What remains after the cast and the flakes counts as a background, so a new kind of load
    // step would be held to the full-screen rule unless it is excluded here too.
    if (step.what == cartoon::Loaded::kCast || step.what == cartoon::Loaded::kFlake) continue;
    if (name == step.entry) return true;
  }
  return false;
}

// Reads the list, makes every entry and packs them; empty when something is wrong.
std::optional<std::vector<uint8_t>> MakeArchive(Build& build, size_t& entries) {
  std::vector<uint8_t> listBytes;
  build.sources.insert(build.listPath);
  if (!common::ReadWholeFile(build.listPath, listBytes)) {
    // BuildOnce recognises this problem by its opening words "Cannot read" when it picks the exit
    // code, so the two must be changed together.
    build.problems.push_back("Cannot read the kit's list " + build.listPath);
    return std::nullopt;
  }
  const std::string listName = build.listPath;
  // Faults in the list are added to the problems and the work goes on with the entries that could
  // be read, so that their faults are reported in the same run.
  const KitList list =
      ReadKitList(std::string(listBytes.begin(), listBytes.end()), listName, build.problems);
  const auto at = [&listName](int line) { return listName + ":" + std::to_string(line) + ": "; };

  std::optional<std::vector<uint8_t>> palette;
  if (!list.palette.empty()) {
    const std::string path = PathIn(build, list.palette);
    build.sources.insert(path);
    std::vector<uint8_t> dac;
    std::string why;
    if (ReadPalette(path, dac, why)) {
      palette = dac;
    } else {
      build.problems.push_back(at(list.paletteLine) + "the palette " + base::Quoted(list.palette) +
                               ": " + why);
    }
  }

  std::vector<archive::PackedFile> files;
  std::map<std::string, int> lineOf;  // each stored name and the line that gives it
  // Positions in files rather than pointers, since the vector moves its elements as it grows.
  std::map<std::string, size_t> fileOf;
  for (const KitEntry& entry : list.entries) {
    const std::string here = at(entry.line);
    if (entry.name.empty()) {
      build.problems.push_back(here + "an entry needs a name");
      continue;
    }
    if (entry.name.size() > archive::kEntryNameMax) {
      build.problems.push_back(here + "the name " + base::Quoted(entry.name) + " has " +
                               std::to_string(entry.name.size()) +
                               " characters; an archive keeps 12 of a name, which would make it " +
                               base::Quoted(entry.name.substr(0, archive::kEntryNameMax)));
      continue;
    }
    // The name is claimed before its file is read, so a second use is reported even when the first
    // entry fails. emplace keeps the first line number, which the message then quotes.
    if (const auto [before, added] = lineOf.emplace(entry.name, entry.line); !added) {
      build.problems.push_back(here + "the name " + base::Quoted(entry.name) +
                               " is given on line " + std::to_string(before->second) +
                               " already; a reader finds only the first");
      continue;
    }
    const std::string path = PathIn(build, entry.file);
    build.sources.insert(path);
    const std::string file = base::Quoted(entry.file) + ": ";
    std::vector<uint8_t> data;
    std::string why;
    if (!entry.picture) {
      // An entry that is not marked as a picture goes into the archive byte for byte.
      if (!common::ReadWholeFile(path, data)) {
        build.problems.push_back(here + file + "it cannot be read");
        continue;
      }
    } else {
      if (!common::FileExists(path)) {
        build.problems.push_back(here + file + "there is no such file");
        continue;
      }
      if (!MakePicture(path, entry.transparent, entry.wait, palette ? &*palette : nullptr,
                       list.dither, data, why)) {
        build.problems.push_back(here + file + why);
        continue;
      }
    }
    if (IsBackground(entry.name)) {
      QimPicture qim;
      // The finished bytes are decoded again, whatever they were made from, so a ready-made QIM
      // stored as a plain file meets the same rule as a converted picture.
      const std::string problem = DecodeQim(data, qim);
      const bool fills = problem.empty() && qim.header.width == 320 && qim.header.height == 200;
      if (!fills) {
        build.problems.push_back(
            here + file + base::Quoted(entry.name) + " is a background of the show, which fills " +
            "the 320 x 200 screen; " +
            (problem.empty() ? "this is " + std::to_string(qim.header.width) + " x " +
                                   std::to_string(qim.header.height) + " pixels"
                             : "this is no QIM picture: " + problem));
        continue;
      }
    }
    // Taken before the push, when the size is still the index the new file will get.
    fileOf[entry.name] = files.size();
    files.push_back({entry.name, std::move(data)});
  }

  // The fades move the back buffer's palette toward shp's and shics's: theirs must match it.
  const auto screen = fileOf.find(cartoon::kScreenPicture);
  for (const cartoon::CastMember& member : cartoon::CastMembers()) {
    const auto target = fileOf.find(member.entry);
    // A kit may lack either picture; then there is no pair to compare and the member is passed
    // over.
    if (!member.fadedIn || target == fileOf.end() || screen == fileOf.end()) continue;
    QimPicture from, toward;
    if (!DecodeQim(files[screen->second].data, from).empty() ||
        !DecodeQim(files[target->second].data, toward).empty()) {
      continue;
    }
    std::string problem =
        engine::PaletteComponentProblem(toward.palette.data(), toward.header.colorCount);
    // The counts must be equal as well as the components valid: 16 colours against the screen's
    // 256 is a problem even if all 16 are in order. The first problem found is the one reported.
    if (problem.empty() && from.header.colorCount != toward.header.colorCount) {
      problem = "it has " + std::to_string(toward.header.colorCount) + " colours and " +
                std::string(cartoon::kScreenPicture) + " " + std::to_string(from.header.colorCount);
    }
    if (!problem.empty()) {
      build.problems.push_back(at(lineOf[member.entry]) +
                               "the show cannot fade toward the "
                               "palette of " +
                               base::Quoted(member.entry) + " (" +
                               cartoon::SceneName(*member.fadedIn) + " does): " + problem);
    }
  }
  // Packing waits until every check has run, so entries is set only when an archive is really
  // returned.
  if (!build.problems.empty()) return std::nullopt;
  entries = files.size();
  return archive::PackArchive(files);
}

// What is at the archive's path may be replaced: nothing, or a QPK archive (unless forced).
bool MayReplace(const std::string& path, bool force) {
  if (force || !common::NameTaken(path)) return true;
  common::File file;
  if (!file.Open(path, common::File::Mode::kRead)) return false;
  char magic[4] = {};
  // Fewer than four bytes count as no archive, and so does a file that cannot be opened: without
  // force, what cannot be recognised is left alone.
  return file.Read(magic, 4) == 4 && std::string_view(magic, 4) == "QPK>";
}

int BuildOnce(const std::string& directory, const std::string& archivePath, bool force,
              std::set<std::string>& sources) {
  Build build;
  build.directory = directory;
  build.listPath = directory + "/" + kKitList;
  size_t entries = 0;
  const std::optional<std::vector<uint8_t>> bytes = MakeArchive(build, entries);
  // Copied before the failure return, or a watch after a failed build would have no files to look
  // at.
  sources = build.sources;
  if (!bytes) {
    for (const std::string& problem : build.problems) Say(problem);
    Say("Not built: " + archivePath + " is left as it was");
    // Only a list that cannot be read, as the sole problem, gives kNoInput; a missing picture or
    // palette is reported with its place in the list and gives kDataErr.
    return build.problems.size() == 1 && build.problems[0].rfind("Cannot read", 0) == 0
               ? exit_codes::kNoInput
               : exit_codes::kDataErr;
  }
  if (!MayReplace(archivePath, force)) {
    Say(archivePath + " is no QPK archive; --force replaces it");
    return exit_codes::kCantCreat;
  }
  std::string error;
  // Overwriting is allowed without regard to force because MayReplace has already decided it;
  // passing force on would refuse to rebuild an existing archive.
  if (WriteBytesWhole(archivePath, true, *bytes, error) != Written::kDone) {
    Say("Cannot write " + archivePath + ": " + error);
    return exit_codes::kCantCreat;
  }
  Say("Built " + archivePath + ": " + std::to_string(entries) + " entries, " +
      std::to_string(bytes->size()) + " bytes");
  return 0;
}

using Stamps = std::map<std::string, std::optional<host::FileStamp>>;

Stamps StampsOf(const std::set<std::string>& files) {
  Stamps stamps;
  // Files without a stamp are entered too, with an empty value, so that a file appearing or
  // vanishing makes two maps differ.
  for (const std::string& file : files) stamps[file] = host::StampOf(file);
  return stamps;
}

}  // namespace

int BuildKit(const std::string& directory, const std::string& archivePath, bool force, bool watch) {
  std::set<std::string> sources;
  if (!watch) return BuildOnce(directory, archivePath, force, sources);
  host::CatchEndSignals();
  // The exit code is dropped on purpose of the loop: a kit that fails to build is still watched,
  // so that correcting it starts the next build.
  BuildOnce(directory, archivePath, force, sources);
  const std::unique_ptr<host::Clock> clock = host::OsClock();
  Stamps built = StampsOf(sources);
  for (;;) {
    // A change is built once it has held still for a look: a file being saved is not read half
    // written, and one that still fails to read waits for its next change.
    clock->SleepMicroseconds(300000);
    // Looked at once a round, so a signal that comes during a build takes effect only after it.
    // This is the loop's only way out, as it has no return.
    if (const int signal = host::EndSignal()) host::DieOfSignal(signal);
    const Stamps now = StampsOf(sources);
    if (now == built) continue;
    clock->SleepMicroseconds(300000);
    // built is left as it was, so the change is not lost: the next round sees the difference again
    // and tests anew whether the files have settled.
    if (StampsOf(sources) != now) continue;
    BuildOnce(directory, archivePath, force, sources);
    // Taken afresh from the new sources, since an edited list may name other files than before. It
    // is done after failed builds as well, which keeps the same faulty state from being built over
    // and over.
    built = StampsOf(sources);
  }
}

}  // namespace qpk
