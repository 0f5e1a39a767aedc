// A terminal tool that waits for one key, for the tests of the terminal machine: writes
// "waiting", reads a key and writes its BIOS key code.
#include <string>

#include "pc/pc.h"

int main() {
  pc::StartTerminal();
  pc::ConsoleWriteLine("waiting");
  const uint16_t key = pc::ReadKey();
  pc::ConsoleWriteLine("key " + std::to_string(key));
  pc::Exit(0);
}
