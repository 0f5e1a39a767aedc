// Placeholder machine until the PC layer lands: a terminal console only.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/pc.h"

namespace pc {

// A console directly on standard output and input: StartTerminal has nothing to set up, and both
// forms of StartScreen abort the process.
void StartTerminal() {}
void StartScreen() { std::abort(); }
void StartScreen(const ScreenOptions&) { std::abort(); }
[[noreturn]] void Exit(int code) {
  std::fflush(stdout);
  std::exit(code);
}
void ConsoleWrite(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }
void ConsoleWriteLine(std::string_view text) {
  ConsoleWrite(text);
  ConsoleWrite("\n");
}
std::string ConsoleReadLine() { return {}; }
bool KeyAvailable() { return false; }
uint16_t ReadKey() {
  // read bypasses stdio, so a prompt still in the buffer must go out before the wait.
  std::fflush(stdout);
  unsigned char c = 0;
  return ::read(0, &c, 1) == 1 ? c : 0;
}
}  // namespace pc
