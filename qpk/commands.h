// The commands of qpk: list, extract, check, png and sheet. Lines go to the console.
#pragma once

#include <string>
#include <vector>

namespace qpk {

// Runs the command line without the program's name; returns the exit code.
int RunQpk(const std::vector<std::string>& args);

}  // namespace qpk
