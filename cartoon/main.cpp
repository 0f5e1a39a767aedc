// cartoon: plays the animated cartoon from "data.qpk" in the current directory, or from the
// installed show when the current directory has none.
#include <string>
#include <vector>

#include "cartoon/cast.h"
#include "cartoon/program.h"
#include "common/file.h"
#include "pc/pc.h"

int main() {
  common::SetInstalledDataDirectory(CARTOON_SHOW_DIR);
  // The recording must never be written over the archive the show reads: by its name, the file
  // of another case that answers to it as on DOS, or the installed show's.
  const std::string installed = std::string(CARTOON_SHOW_DIR) + "/" + cartoon::kArchiveName;
  pc::StartEmulatedPc(std::vector<std::string>{cartoon::kArchiveName,
                                               common::FindAsDos(cartoon::kArchiveName), installed,
                                               common::FindAsDos(installed)});
  {
    const std::unique_ptr<cartoon::Program> program = cartoon::Program::Create();
    program->Run();
  }
  pc::Exit(0);
}
