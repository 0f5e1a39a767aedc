#include "qpk/commands.h"

#include <array>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string_view>

#include "animate.h"
#include "archive_scan.h"
#include "base/exit_codes.h"
#include "base/printable.h"
#include "build.h"
#include "check.h"
#include "common/file.h"
#include "common/short_string.h"
#include "host/directories.h"
#include "host/picture/png_writer.h"
#include "host/terminal.h"
#include "kit.h"
#include "open_archive.h"
#include "output_file.h"
#include "pc/pc.h"
#include "picture.h"
#include "placement.h"
#include "replace.h"
#include "sheet.h"
#include "show.h"
#include "show_watch.h"

namespace qpk {

namespace {

void Say(const std::string& line) {
  pc::ConsoleWriteLine(line);
}

int Usage() {
  Say("Usage: qpk list ARCHIVE [--json]");
  Say("       qpk extract ARCHIVE [NAME...] [-C DIR] [--force]");
  Say("       qpk check ARCHIVE");
  Say("       qpk png ARCHIVE NAME OUTPUT.png [--own-palette] [--force]");
  Say("       qpk sheet ARCHIVE OUTPUT.png [--force]");
  Say("       qpk kit ARCHIVE DIR [--pcx] [--force]");
  Say("       qpk build DIR ARCHIVE [--watch] [--force]");
  Say("       qpk replace ARCHIVE NAME FILE");
  Say("       qpk animate ARCHIVE FIGURE OUTPUT.gif [--force]");
  return exit_codes::kUsage;
}

// The command line after the command's name: words, and the options that command takes.
struct Arguments {
  std::vector<std::string> words;
  bool json = false;
  bool force = false;
  bool pcx = false;
  bool watch = false;
  bool ownPalette = false;
  std::optional<std::string> directory;
};

// Whether the command takes the option.
bool Takes(std::string_view command, std::string_view option) {
  if (option == "--json") return command == "list";
  if (option == "--pcx") return command == "kit";
  if (option == "--watch") return command == "build";
  if (option == "--own-palette") return command == "png";
  if (option == "-C") return command == "extract";
  if (option == "--force") {
    return command == "extract" || command == "png" || command == "sheet" || command == "kit" ||
           command == "build" || command == "animate";
  }
  return false;
}

// False for an option the command does not take, or -C without a directory.
bool Parse(const std::vector<std::string>& args, std::string_view command, Arguments& out) {
  bool optionsEnded = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
      out.words.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (!Takes(command, arg)) {
      return false;
    } else if (arg == "-C") {
      if (i + 1 >= args.size()) return false;
      out.directory = args[++i];
    } else {
      (arg == "--json"    ? out.json
       : arg == "--pcx"   ? out.pcx
       : arg == "--watch" ? out.watch
       : arg == "--force" ? out.force
                          : out.ownPalette) = true;
    }
  }
  return true;
}

// Opens the archive and reads its header; on failure says why and gives the exit code. The file
// stays open for the commands, which read what they need where it lies.
std::optional<int> Open(const std::string& name, OpenArchive& archive) {
  archive.name = name;
  auto file = std::make_shared<common::File>();
  if (!file->Open(name, common::File::Mode::kRead)) {
    Say("Cannot open the archive " + name);
    return exit_codes::kNoInput;
  }
  archive.length = file->Size();
  if (archive.length < 0) {
    Say("Reading " + name + " failed");
    return exit_codes::kIoErr;
  }
  // Each read where it lies, one call of the system: a header, or an entry's block.
  archive.readAt = [file](int64_t offset, uint8_t* out, size_t n) -> int64_t {
    return file->ReadAt(offset, out, n);
  };
  std::array<uint8_t, archive::kArchiveHeaderSize> start{};
  const size_t wanted =
      static_cast<size_t>(std::min<int64_t>(archive.length, static_cast<int64_t>(start.size())));
  if (archive.readAt(0, start.data(), wanted) != static_cast<int64_t>(wanted)) {
    Say("Reading " + name + " failed");
    return exit_codes::kIoErr;
  }
  if (!archive::ArchiveHeaderIn(std::span<const uint8_t>(start.data(), wanted))) {
    Say(name + " is not a QPK archive");
    return exit_codes::kDataErr;
  }
  return std::nullopt;
}

// Walks the opened archive's entries, keeping those keep asks for and showing each to each.
void Scan(OpenArchive& archive, Keep keep,
          const std::function<void(const StoredEntry&)>& each = nullptr) {
  ScanArchive(archive.length, archive.readAt, keep, archive.scan, each);
}

std::string Damaged(const OpenArchive& archive) {
  return archive.name + " is damaged: " + archive.scan.damage;
}

std::string Unreachable(const StoredEntry& entry) {
  if (entry.nameLength > archive::kEntryNameMax) {
    return "unreachable: its name length " + std::to_string(entry.nameLength) + " is above 12";
  }
  if (entry.shadowedBy != 0) {
    return "unreachable: entry " + std::to_string(entry.shadowedBy) + " has the same name";
  }
  return {};
}

// text as a JSON string: valid UTF-8 kept as the characters it holds (a control as its escape),
// and every other byte as the text lines show it ('?'), so that a name reads alike in both.
std::string Json(std::string_view text) {
  std::string out = "\"";
  const auto escape = [&out](unsigned code) {
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\u%04x", code);
    out += escaped;
  };
  size_t at = 0;
  while (at < text.size()) {
    const char c = text[at];
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      if (c == '"' || c == '\\') out += '\\';
      if (byte < 32 || byte == 127) {
        escape(byte);
      } else {
        out += c;
      }
      ++at;
      continue;
    }
    const size_t length = base::detail::Utf8SequenceLength(text, at);
    if (length == 0) {
      out += '?';
      ++at;
    } else if (byte == 0xC2 && static_cast<unsigned char>(text[at + 1]) <= 0x9F) {
      // A C1 control: its escape, which no terminal obeys.
      escape(static_cast<unsigned char>(text[at + 1]));
      at += 2;
    } else {
      out.append(text.substr(at, length));
      at += length;
    }
  }
  return out + "\"";
}

// Each entry is said as the walk meets it, so that the list of an archive of millions of entries
// costs no more memory than one line.
int List(OpenArchive& archive, bool json) {
  const ArchiveScan& scan = archive.scan;
  if (json) {
    // A line is held back until the next shows whether a comma follows it.
    std::string pending;
    bool any = false;
    Scan(archive, Keep::kNone, [&](const StoredEntry& entry) {
      if (!any) {
        pending = "{\"archive\": " + Json(archive.name) +
                  ", \"count\": " + std::to_string(scan.header.count) +
                  ", \"total\": " + std::to_string(scan.header.total) +
                  ", \"length\": " + std::to_string(scan.fileLength) + ", \"entries\": [";
      }
      Say(any ? pending + "," : pending);
      any = true;
      pending = "  {\"position\": " + std::to_string(entry.position) +
                ", \"name\": " + Json(entry.name) + ", \"size\": " + std::to_string(entry.size) +
                ", \"offset\": " + std::to_string(entry.dataOffset) +
                ", \"reachable\": " + (entry.Reachable() ? "true" : "false") + "}";
    });
    if (!any) {
      pending = "{\"archive\": " + Json(archive.name) +
                ", \"count\": " + std::to_string(scan.header.count) +
                ", \"total\": " + std::to_string(scan.header.total) +
                ", \"length\": " + std::to_string(scan.fileLength) + ", \"entries\": [";
    }
    Say(pending + "],");
    Say(" \"damage\": " + (scan.damage.empty() ? std::string("null") : Json(scan.damage)) + "}");
  } else {
    Scan(archive, Keep::kNone, [](const StoredEntry& entry) {
      std::string line = std::to_string(entry.position) + "\t" + base::Printable(entry.name) +
                         "\t" + std::to_string(entry.size) + "\t" +
                         std::to_string(entry.dataOffset);
      const std::string unreachable = Unreachable(entry);
      if (!unreachable.empty()) line += "\t" + unreachable;
      Say(line);
    });
    Say(std::to_string(scan.count) + " entries; header: count " +
        std::to_string(scan.header.count) + ", total " + std::to_string(scan.header.total) +
        "; file length " + std::to_string(scan.fileLength));
    if (!scan.damage.empty()) Say(Damaged(archive));
  }
  return scan.damage.empty() ? 0 : exit_codes::kDataErr;
}

// How many entries extract names as skipped, one line each; the rest are counted in one line, so
// that an archive of a million entries of one name does not say a million lines.
constexpr int64_t kSkippedSaid = 20;

// Extracts each entry as the walk meets it, or the entries named, holding a block of one entry's
// data at a time; the files are put in place in batches (BatchedOutputs).
int Extract(OpenArchive& archive, const Arguments& arguments) {
  const std::string directory = arguments.directory.value_or(".");
  // The folder given is made when it is missing, with the folders above it, as a user who names
  // where the files go expects.
  std::string madeNot;
  if (!common::IsDirectory(directory) && !host::MakeDirectories(directory, madeNot)) {
    Say("Cannot make the directory " + base::Printable(directory) + ": " + madeNot);
    return exit_codes::kCantCreat;
  }
  int code = 0;
  BatchedOutputs outputs(
      [&code](const std::string& path, Written written, const std::string& error) {
        switch (written) {
          case Written::kDone:
            break;
          case Written::kExists:
            Say(base::Printable(path) + " exists; --force replaces it");
            code = exit_codes::kCantCreat;
            break;
          case Written::kFailed:
            Say("Cannot write " + base::Printable(path) + ": " + error);
            code = exit_codes::kCantCreat;
            break;
        }
      });
  const auto extract = [&](const StoredEntry& entry) {
    const std::string unsafe = UnsafeName(entry.name);
    if (!unsafe.empty()) {
      Say("Refusing entry " + std::to_string(entry.position) + " " + base::Quoted(entry.name) +
          ": " + unsafe);
      if (code == 0) code = exit_codes::kDataErr;
      return;
    }
    outputs.Write(
        directory + "/" + entry.name, arguments.force, entry.size,
        [&archive, &entry](int64_t offset, uint8_t* out, size_t n) {
          if (archive.readAt(entry.dataOffset + offset, out, n) != static_cast<int64_t>(n)) {
            throw ReadFailed{};
          }
        });
  };
  if (arguments.words.size() > 1) {
    Scan(archive, Keep::kReachable);
    for (size_t i = 1; i < arguments.words.size(); ++i) {
      const StoredEntry* entry = archive.scan.Find(arguments.words[i]);
      if (entry == nullptr) {
        Say("There is no entry " + base::Quoted(arguments.words[i]) + " in " + archive.name);
        code = exit_codes::kNoInput;
      } else {
        extract(*entry);
      }
    }
  } else {
    int64_t skipped = 0;
    Scan(archive, Keep::kNone, [&](const StoredEntry& entry) {
      if (entry.Reachable()) {
        extract(entry);
      } else if (++skipped <= kSkippedSaid) {
        Say("Skipping entry " + std::to_string(entry.position) + " " + base::Quoted(entry.name) +
            ", " + Unreachable(entry));
      }
    });
    outputs.Flush();
    if (skipped > kSkippedSaid) {
      Say("Skipping " + std::to_string(skipped - kSkippedSaid) + " more unreachable entries");
    }
  }
  outputs.Flush();
  if (!archive.scan.damage.empty()) {
    Say(Damaged(archive));
    if (code == 0) code = exit_codes::kDataErr;
  }
  return code;
}

int WritePicture(const std::string& path, bool force, int width, int height, const uint8_t* pixels,
                 bool alpha) {
  std::string error;
  if (path == "-") {
    // Standard output, for a pipe: the PNG as it is, with no line around it.
    std::vector<uint8_t> png;
    if (!host::picture::EncodePng(width, height, pixels, alpha, png, error)) {
      Say("Cannot write standard output: " + error);
      return exit_codes::kCantCreat;
    }
    const std::string_view text(reinterpret_cast<const char*>(png.data()), png.size());
    if (!host::WriteStandardOutput(text) || !host::FlushStandardOutput()) {
      host::WriteErrorLine("Cannot write standard output");
      return exit_codes::kCantCreat;
    }
    return 0;
  }
  const Written written = WriteFileWhole(
      path, force,
      [&](std::vector<uint8_t>& png, std::string& why) {
        return host::picture::EncodePng(width, height, pixels, alpha, png, why);
      },
      error);
  if (written == Written::kExists) {
    Say(path + " exists; --force replaces it");
    return exit_codes::kCantCreat;
  }
  if (written == Written::kFailed) {
    Say("Cannot write " + path + ": " + error);
    return exit_codes::kCantCreat;
  }
  return 0;
}

// Gives the picture the palette the DAC holds where the show first draws it, when the show plays
// the archive and draws it; a picture the show does not read keeps its own.
void ShowInItsPalette(const OpenArchive& archive, const std::string& name, QimPicture& picture) {
  bool read = false;
  for (const ShowLoad& load : ShowLoads()) read = read || load.entry == name;
  if (!read) return;
  if (!CheckShow(archive).empty() || archive.name.size() > common::kShortStringMax) {
    host::WriteErrorLine("The show does not play " + archive.name + ": " + name +
                         " is shown in its own palette (qpk check says why)");
    return;
  }
  const std::map<std::string, EntryDraws> draws = WatchShow(archive.name);
  const auto found = draws.find(name);
  if (found == draws.end()) return;
  picture.palette = found->second.shownIn.colors;
  picture.header.colorCount = static_cast<uint16_t>(picture.palette.size() / 3);
}

int Png(const OpenArchive& archive, const Arguments& arguments) {
  const std::string& name = arguments.words[1];
  const StoredEntry* entry = archive.scan.Find(name);
  if (entry == nullptr) {
    Say("There is no entry " + base::Quoted(name) + " in " + archive.name);
    return archive.scan.damage.empty() ? exit_codes::kNoInput : exit_codes::kDataErr;
  }
  QimPicture picture;
  const std::string problem = DecodeQim(EntryData(archive, *entry), picture);
  if (!problem.empty()) {
    Say("Damaged picture " + base::Printable(entry->name) + ": " + problem);
    return exit_codes::kDataErr;
  }
  if (picture.header.width == 0 || picture.header.height == 0) {
    // PNG holds no picture without pixels.
    Say("The picture " + base::Printable(entry->name) + " is " +
        std::to_string(picture.header.width) + " x " + std::to_string(picture.header.height) +
        " pixels: there is nothing to show");
    return exit_codes::kDataErr;
  }
  if (!arguments.ownPalette) ShowInItsPalette(archive, entry->name, picture);
  const std::vector<uint8_t> rgba = PictureRgba(picture);
  return WritePicture(arguments.words[2], arguments.force, picture.header.width,
                      picture.header.height, rgba.data(), true);
}

int MakeSheetFile(const OpenArchive& archive, const Arguments& arguments) {
  std::vector<QimPicture> pictures;
  std::vector<std::string> labels;
  for (const StoredEntry& entry : archive.scan.entries) {
    if (!entry.Reachable()) continue;
    QimPicture picture;
    const std::string problem = DecodeQim(EntryData(archive, entry), picture);
    if (!problem.empty()) {
      Say("Leaving out " + base::Quoted(entry.name) + ": " + problem);
      continue;
    }
    pictures.push_back(std::move(picture));
    labels.push_back(base::Printable(entry.name));
  }
  if (pictures.empty()) {
    Say("There is no picture in " + archive.name);
    return exit_codes::kDataErr;
  }
  std::vector<SheetPicture> cells;
  for (size_t i = 0; i < pictures.size(); ++i) cells.push_back({labels[i], &pictures[i]});
  const Sheet sheet = MakeSheet(cells);
  if (!sheet.refused.empty()) {
    Say("Cannot lay out the sheet of " + archive.name + ": " + sheet.refused);
    return exit_codes::kDataErr;
  }
  const int code = WritePicture(arguments.words[1], arguments.force, sheet.width, sheet.height,
                                sheet.rgb.data(), false);
  if (code == 0 && !archive.scan.damage.empty()) {
    Say(Damaged(archive));
    return exit_codes::kDataErr;
  }
  return code;
}

int Check(const OpenArchive& archive) {
  std::vector<std::string> problems = CheckShow(archive);
  // Where the show draws its pictures is seen by playing it, which only an archive it loads
  // allows. The player keeps 255 characters of an archive's name, as it keeps every name.
  if (problems.empty() && archive.name.size() > common::kShortStringMax) {
    Say("The path of " + archive.name +
        " is longer than the 255 characters the player takes: where the show draws its pictures "
        "is not checked");
    return exit_codes::kUsage;
  }
  if (problems.empty()) {
    problems = OffScreenDraws(archive.name);
    // On standard error: the show still plays.
    for (const std::string& warning : ShowWarnings(archive, WatchShow(archive.name))) {
      host::WriteErrorLine(warning);
    }
  }
  for (const std::string& problem : problems) Say(problem);
  if (!problems.empty()) return exit_codes::kDataErr;
  Say(archive.name + ": cartoon plays it through");
  return 0;
}

// The usage, then what each command does: `qpk --help`.
int Help() {
  Usage();
  Say("");
  Say("  list     one line per stored entry, in archive order (--json: one JSON document)");
  Say("  extract  the entries as files, under their stored names (in DIR, made if missing)");
  Say("  check    whether cartoon plays the archive through; warnings on standard error");
  Say("  png      one picture as PNG, in the palette the show shows it in (or its own)");
  Say("  sheet    every picture on one labelled PNG sheet");
  Say("  kit      the archive taken apart into DIR: pictures as indexed PNG (--pcx: and PCX");
  Say("           with the lists of IMGCONV L and ArcMake L), entries.lst, show.gpl, CAST.md");
  Say("  build    DIR's entries.lst packed into ARCHIVE, put in place whole (--watch: again");
  Say("           whenever a file changes)");
  Say("  replace  one entry's data changed in its place, every other byte kept");
  Say("  animate  one figure as an animated GIF, as the show draws it over back2");
  Say("Files qpk makes are put in place whole; an existing one is kept unless --force is given.");
  return 0;
}

int RunOnArchive(OpenArchive& archive, const std::string& command, const Arguments& arguments);

int RunCommand(const std::vector<std::string>& args) {
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h" || args[0] == "help")) {
    return Help();
  }
  if (args.empty()) return Usage();
  const std::string& command = args[0];
  Arguments arguments;
  if (!Parse(args, command, arguments) || arguments.words.empty()) return Usage();
  const size_t words = arguments.words.size();
  const bool fits = (command == "list" && words == 1) || (command == "check" && words == 1) ||
                    (command == "extract" && words >= 1) || (command == "png" && words == 3) ||
                    (command == "sheet" && words == 2) || (command == "kit" && words == 2) ||
                    (command == "build" && words == 2) || (command == "replace" && words == 3) ||
                    (command == "animate" && words == 3);
  if (!fits) return Usage();

  if (command == "build") {
    return BuildKit(arguments.words[0], arguments.words[1], arguments.force, arguments.watch);
  }
  OpenArchive archive;
  if (const std::optional<int> failed = Open(arguments.words[0], archive)) return *failed;
  try {
    return RunOnArchive(archive, command, arguments);
  } catch (const ReadFailed&) {
    Say("Reading " + archive.name + " failed");
    return exit_codes::kIoErr;
  }
}

int RunOnArchive(OpenArchive& archive, const std::string& command, const Arguments& arguments) {
  if (command == "list") return List(archive, arguments.json);
  if (command == "extract") return Extract(archive, arguments);
  // A kit takes every entry apart, the unreachable ones too; the other commands look only at what
  // a reader finds.
  Scan(archive, command == "kit" ? Keep::kAll : Keep::kReachable);
  if (command == "png") return Png(archive, arguments);
  if (command == "sheet") return MakeSheetFile(archive, arguments);
  if (command == "kit") return MakeKit(archive, arguments.words[1], arguments.pcx, arguments.force);
  if (command == "animate") {
    return AnimateFigure(archive, arguments.words[1], arguments.words[2], arguments.force);
  }
  if (command == "replace") return ReplaceEntry(archive, arguments.words[1], arguments.words[2]);
  return Check(archive);
}

}  // namespace

int RunQpk(const std::vector<std::string>& args) {
  // An archive can ask for more than there is: an entry's data of 2 GiB, a sheet of many
  // pictures. Memory that cannot be had ends the command with a line, not an abort.
  try {
    return RunCommand(args);
  } catch (const std::bad_alloc&) {
    Say("qpk: out of memory");
    return exit_codes::kOsErr;
  }
}

}  // namespace qpk
