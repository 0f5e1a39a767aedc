// cartoon_text_still: the text screen of `cartoon` once its cast has loaded ("Loading... [OK]",
// waiting for Enter), saved as the window's F12 saves it: 1600 x 1200 at the 4:3 of the tube.
// Runs the player's own start-up headless in the current directory, beside data.qpk.
//
// Usage: cartoon_text_still OUTPUT.png
#include <string>
#include <vector>

#include "base/exit_codes.h"
#include "base/font.h"
#include "cartoon/program.h"
#include "host/picture/png_writer.h"
#include "host/picture/screen_pixels.h"
#include "host/terminal.h"
#include "pc/pc.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    host::WriteErrorLine("Usage: cartoon_text_still OUTPUT.png");
    return exit_codes::kUsage;
  }
  pc::EmulatedPcOptions options;
  options.window = false;
  options.virtualClock = true;
  options.echoToStdout = false;
  pc::StartEmulatedPc(options);
  const std::unique_ptr<cartoon::Program> program = cartoon::Program::Create();
  program->Load();

  // The cursor and the blinking characters in their lit phase, as the first frame shows them.
  const host::ScreenState screen = pc::Screen();
  std::vector<uint32_t> painted;
  host::picture::PaintScreen(screen, vga::Glyph8x16, {true, true}, painted);
  std::vector<uint8_t> rgb;
  host::picture::StretchToShot(painted.data(), host::picture::PaintedWidth(screen.mode),
                               host::picture::PaintedHeight(screen.mode), rgb);
  std::string error;
  if (!host::picture::WritePng(argv[1], host::picture::kShotWidth, host::picture::kShotHeight,
                               rgb.data(), error)) {
    host::WriteErrorLine(std::string(argv[1]) + ": " + error);
    return exit_codes::kCantCreat;
  }
  return 0;
}
