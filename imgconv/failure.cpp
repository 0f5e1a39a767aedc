/*
 * Prints the message on the console, then exits with exitCode.
 */
#include "imgconv/failure.h"

#include "platform/pc.h"

namespace imgconv {

void ConvertFailure(int exitCode, std::string_view message) {
  pc::ConsoleWriteLine(message);
  pc::Exit(exitCode);
}

}  // namespace imgconv
