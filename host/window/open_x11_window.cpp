// The entry point of our own window's module, cartoon-x11.so: the window on X11 where no GPU
// draws for it, with the PC's own 8 x 16 font, as host::OpenDisplay opens it (load_window.cpp).
#include "base/font.h"
#include "host/display.h"
#include "host/module.h"
#include "host/window/x11_window.h"

namespace {

std::unique_ptr<host::Display> OpenWindow(const host::DisplayLost& lost, std::string& error) {
  host::window::WindowOptions options;
  options.glyph = vga::Glyph8x16;
  options.displayLost = lost;
  return host::window::X11Window::Open(options, error);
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
