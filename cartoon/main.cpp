// cartoon: plays the animated cartoon from "data.qpk" in the current directory.
#include "cartoon/program.h"
#include "platform/pc.h"

int main() {
  pc::StartScreen();
  {
    const std::unique_ptr<cartoon::Program> program = cartoon::Program::Create();
    program->Run();
  }
  pc::Exit(0);
}
