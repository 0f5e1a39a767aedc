// The entry point of the window's module, cartoon-window.so: the SDL2 window of `cartoon`, with
// the PC's own 8 x 16 font, as host::OpenDisplay opens it (load_window.cpp).
#include "base/font.h"
#include "host/display.h"
#include "host/module.h"
#include "host/window/sdl_window.h"

namespace {

std::unique_ptr<host::Display> OpenWindow(const host::DisplayLost& lost, std::string& error) {
  host::window::WindowOptions options;
  options.glyph = vga::Glyph8x16;
  options.displayLost = lost;
  return host::window::SdlWindow::Open(options, error);
}

}  // namespace

const host::modules::Table* cartoon_module() {
  static const host::modules::Table table = {
      .version = host::modules::kTableVersion,
      .build = CARTOON_MODULE_BUILD,
      .openDisplay = OpenWindow,
      .startRecorder = nullptr,
  };
  return &table;
}
