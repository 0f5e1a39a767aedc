#include "cartoon/headless_show.h"

#include <string>

#include "platform/pc.h"

namespace cartoon {

void PlayHeadless(Program& program) {
  pc::ScreenOptions screen;
  const std::string closing = std::to_string(kClosingKeyTick);
  screen.keys = "0:enter," + closing + ":x," + closing + ":enter";
  screen.echoToStdout = false;
  pc::StartScreen(screen);
  program.Run();
}

}  // namespace cartoon
