// The window of `cartoon`, with the PC's own 8 x 16 font.
#include "platform/display.h"
#include "platform/font.h"
#include "platform/window/sdl_window.h"

namespace pc {

std::unique_ptr<Display> OpenWindow(std::string& error) {
  window::WindowOptions options;
  options.glyph = Glyph8x16;
  return window::SdlWindow::Open(options, error);
}

}  // namespace pc
