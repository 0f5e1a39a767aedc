// cartoon_text_still: the text screen of `cartoon` once its cast has loaded ("Loading... [OK]",
// waiting for Enter), saved as the window's F12 saves it: 1600 x 1200 at the 4:3 of the tube.
// Runs the player's own start-up headless in the current directory, beside data.qpk.
//
// Usage: cartoon_text_still OUTPUT.png
#include <string>
#include <vector>

#include "cartoon/program.h"
#include "common/exit_codes.h"
#include "platform/font.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "platform/picture/png_writer.h"
#include "platform/picture/screen_pixels.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    pc::detail::ReportLine("Usage: cartoon_text_still OUTPUT.png");
    return exit_codes::kUsage;
  }
  pc::ScreenOptions options;
  options.window = false;
  options.virtualClock = true;
  options.echoToStdout = false;
  pc::StartScreen(options);
  const std::unique_ptr<cartoon::Program> program = cartoon::Program::Create();
  program->Load();

  // The cursor and the blinking characters in their lit phase, as the first frame shows them.
  const pc::ScreenState screen = pc::detail::CurrentScreen();
  std::vector<uint32_t> painted;
  pc::picture::PaintScreen(screen, pc::Glyph8x16, {true, true}, painted);
  std::vector<uint8_t> rgb;
  pc::picture::StretchToShot(painted.data(), pc::picture::PaintedWidth(screen.mode),
                             pc::picture::PaintedHeight(screen.mode), rgb);
  std::string error;
  if (!pc::picture::WritePng(argv[1], pc::picture::kShotWidth, pc::picture::kShotHeight, rgb.data(),
                             error)) {
    pc::detail::ReportLine(std::string(argv[1]) + ": " + error);
    return exit_codes::kCantCreat;
  }
  return 0;
}
