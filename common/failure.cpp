/*
 * Ends the program after one console line; NoMemory goes through Fail, so of the three only
 * FailAfterKey waits before the exit.
 */
#include "common/failure.h"

#include "common/wait_key.h"
#include "pc/pc.h"

namespace common {

void Fail(int exitCode, std::string_view line) {
  pc::ConsoleWriteLine(line);
  pc::Exit(exitCode);
}

void FailAfterKey(int exitCode, std::string_view line) {
  pc::ConsoleWriteLine(line);
  WaitKey();
  pc::Exit(exitCode);
}

void NoMemory(int exitCode, std::string_view what) {
  Fail(exitCode, "Not enough memory for " + std::string(what));
}

}  // namespace common
