// cartoon: plays the animated cartoon from "data.qpk" in the current directory, or from the
// installed show when the current directory has none. --help and --version, as the first
// argument, are answered before any machine starts; every other argument is ignored.
#include <string>
#include <string_view>
#include <vector>

#include "base/exit_codes.h"
#include "cartoon/cast.h"
#include "cartoon/command_line.h"
#include "cartoon/installed_show.h"
#include "cartoon/program.h"
#include "common/file.h"
#include "host/executable.h"
#include "host/terminal.h"
#include "pc/pc.h"

namespace {

int Answer(std::string_view text) {
  if (host::WriteStandardOutput(text) && host::FlushStandardOutput()) return 0;
  host::WriteErrorLine("cartoon: cannot write to standard output");
  return exit_codes::kIoErr;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const std::string showDirectory = cartoon::InstalledShowDirectory(
      host::ExecutableDirectory(), CARTOON_SHOW_FROM_PROGRAM, CARTOON_SHOW_DIR);
  switch (cartoon::ReadRequest(args)) {
    case cartoon::Request::kHelp:
      return Answer(cartoon::HelpText(showDirectory));
    case cartoon::Request::kVersion:
      return Answer(cartoon::VersionText());
    case cartoon::Request::kPlay:
      break;
  }
  common::SetInstalledDataDirectory(showDirectory);
  // The recording must never be written over the archive the show reads: by its name, the file
  // of another case that answers to it as on DOS, or the installed show's.
  const std::string installed = showDirectory + "/" + cartoon::kArchiveName;
  // The PC runs the body again from its start whenever the window moves the show's time.
  pc::RunEmulatedPc(
      std::vector<std::string>{cartoon::kArchiveName, common::FindAsDos(cartoon::kArchiveName),
                               installed, common::FindAsDos(installed)},
      [] {
        const std::unique_ptr<cartoon::Program> program = cartoon::Program::Create();
        program->Run();
      });
}
