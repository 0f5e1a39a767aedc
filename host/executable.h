// Where the running program's file is, so that it can find what was installed beside it.
#pragma once

#include <string>

namespace host {

// The folder of the program's own file, every link resolved, without a trailing "/" (but "/"
// itself); empty when the system does not say (no /proc, or a build whose program is no file of its
// own: the web).
std::string ExecutableDirectory();

}  // namespace host
