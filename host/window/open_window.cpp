// The window of `cartoon`, with the PC's own 8 x 16 font.
#include "base/font.h"
#include "host/display.h"
#include "host/window/sdl_window.h"

namespace host {

std::unique_ptr<Display> OpenDisplay(const DisplayLost& lost, std::string& error) {
  window::WindowOptions options;
  options.glyph = vga::Glyph8x16;
  options.displayLost = lost;
  return window::SdlWindow::Open(options, error);
}

}  // namespace host
