// ArcMake: adds one file, or every file named in a list file, to a QPK archive, creating the
// archive when there is none.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "archive/archive.h"
#include "base/exit_codes.h"
#include "base/printable.h"
#include "base/vga.h"
#include "common/failure.h"
#include "common/short_string.h"
#include "pc/pc.h"

namespace arcmake {
namespace {

// The copy buffer: one full screen of pixels, the largest picture the player shows.
constexpr size_t kCopyBufferSize = vga::kScreenBytes;

[[noreturn]] void UsageError(uint8_t code) {
  if (code == 0) {
    pc::ConsoleWriteLine("Usage: \"1: ArcMake F ResFile FileToAdd\"");
    pc::ConsoleWriteLine(
        "\"2: ArcMake L ResFile ListFile (Text file with a required file names)\"");
  }
  pc::Exit(code);
}

// A path of more characters than a short string holds would be cut and name another file, or an
// archive somewhere else: it is refused before anything is touched.
void RefuseLongPath(const char* path) {
  const std::string_view text = path;
  if (text.size() <= common::kShortStringMax) return;
  common::Fail(exit_codes::kUsage, "The path \"" + base::Printable(text) + "\" is longer than " +
                                       std::to_string(common::kShortStringMax) + " characters");
}

}  // namespace
}  // namespace arcmake

int main(int argc, char** argv) {
  pc::StartTerminal();
  if (argc - 1 != 3) arcmake::UsageError(0);
  std::unique_ptr<archive::Archive> archive = archive::Archive::Init(common::ShortString(argv[2]));
  std::unique_ptr<uint8_t[]> block = common::NewArrayOrFail<uint8_t>(
      arcmake::kCopyBufferSize, exit_codes::kOsErr, [] { return "the 64000-byte copy buffer"; });
  archive->SetBuffer(block.get());
  const std::string_view mode = argv[1];
  const bool addFile = mode == "F" || mode == "f";
  const bool addList = mode == "L" || mode == "l";
  if (addFile || addList) {
    arcmake::RefuseLongPath(argv[2]);
    arcmake::RefuseLongPath(argv[3]);
  }
  if (addFile) {
    archive->AddFile(common::ShortString(argv[3]));
  } else if (addList) {
    archive->AddList(common::ShortString(argv[3]));
  } else {
    arcmake::UsageError(0);
  }
  block.reset();
  archive.reset();
  pc::Exit(0);
}
