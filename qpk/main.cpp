// qpk: looks inside a QPK archive, takes its files out again, shows its pictures and tells
// whether `cartoon` will play it.
#include <string>
#include <vector>

#include "pc/pc.h"
#include "qpk/commands.h"

int main(int argc, char** argv) {
  pc::StartTerminal();
  const std::vector<std::string> args(argv + 1, argv + argc);
  pc::Exit(qpk::RunQpk(args));
}
