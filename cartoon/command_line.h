// The two arguments `cartoon` answers, as every Linux program does: --help and --version, first.
// Every other argument is ignored, as the DOS program ignored them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace cartoon {

enum class Request { kPlay, kHelp, kVersion };

// What the arguments after the program's name ask for: only exactly "--help" or "--version" as
// the first argument asks anything but the show.
Request ReadRequest(const std::vector<std::string>& args);

// The text of --help; showDirectory is the installed show's folder, read when the current
// directory has no data.qpk.
std::string HelpText(std::string_view showDirectory);
// The text of --version: the name and version of the program, its copyright and licence.
std::string VersionText();

}  // namespace cartoon
