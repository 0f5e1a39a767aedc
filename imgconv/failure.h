// The converter's own failures beside the PCX and usage tables: one clear line on the console,
// then the end of the program with the project's exit code for the case.
#pragma once

#include <string_view>

namespace imgconv {

// Exit codes of our own (the PCX and usage tables use 0 to 3).
constexpr int kExitDamagedPicture = 65;
constexpr int kExitListNotOpened = 66;
constexpr int kExitNoMemory = 71;
constexpr int kExitCannotWrite = 73;
constexpr int kExitReadFailed = 74;

[[noreturn]] void ConvertFailure(int exitCode, std::string_view message);

}  // namespace imgconv
