// The window of `cartoon`, with the PC's own 8 x 16 font.
#include "common/exit_codes.h"
#include "platform/display.h"
#include "platform/font.h"
#include "platform/machine.h"
#include "platform/window/sdl_window.h"

namespace pc {

std::unique_ptr<Display> OpenWindow(std::string& error) {
  window::WindowOptions options;
  options.glyph = Glyph8x16;
  // The recording is completed; the window, whose connection is gone, is only let go.
  options.displayLost = [](const std::string& line) {
    detail::FinishAndEndAtOnce(line, exit_codes::kUnavailable);
  };
  return window::SdlWindow::Open(options, error);
}

}  // namespace pc
