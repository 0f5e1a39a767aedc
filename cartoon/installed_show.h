// Where `cartoon` finds the installed show when the current directory has none.
#pragma once

#include <string>
#include <string_view>

namespace cartoon {

// The folder at relative from folder, each leading "../" taking off folder's last part; empty when
// folder is no absolute path, so that nothing depends on the current directory.
std::string FolderBeside(std::string_view folder, std::string_view relative);

// The installed show's folder: the one that the install laid out beside the program
// (programDirectory, then showFromProgram), when it holds the show, so that a tree installed
// under another prefix than the one configured, or moved, still plays; else compiledIn. Either
// of the first two empty: compiledIn.
std::string InstalledShowDirectory(std::string_view programDirectory,
                                   std::string_view showFromProgram, std::string compiledIn);

}  // namespace cartoon
