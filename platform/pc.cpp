// The PC layer's machine: for now the terminal tools' console and keyboard.
#include "platform/pc.h"

#include <cstdio>
#include <cstdlib>

#include "platform/host.h"

namespace pc {

void StartTerminal() {}
void StartScreen() {
  std::abort();
}
void StartScreen(const ScreenOptions&) {
  std::abort();
}

[[noreturn]] void Exit(int code) {
  std::fflush(stdout);
  std::exit(code);
}

void ConsoleWrite(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
}

void ConsoleWriteLine(std::string_view text) {
  ConsoleWrite(text);
  ConsoleWrite("\n");
}

std::string ConsoleReadLine() {
  std::string line;
  for (int c = host::ReadInputByte(); c >= 0 && c != '\n'; c = host::ReadInputByte()) {
    if (c != '\r') line.push_back(static_cast<char>(c));
  }
  return line;
}

bool KeyAvailable() {
  return false;
}

uint16_t ReadKey() {
  const int c = host::ReadKeyByte();
  return c < 0 ? 0 : static_cast<uint16_t>(c == '\n' ? '\r' : c);
}

}  // namespace pc
