// The entry point of a window's module, as host::OpenDisplay opens it (load_window.cpp): the
// window, with the PC's own 8 x 16 font. Each module's source names its window:
//   const host::modules::Table* cartoon_module() { return WindowModule<SdlWindow>(); }
#pragma once

#include <memory>
#include <string>

#include "base/font.h"
#include "host/display.h"
#include "host/module.h"
#include "host/window/painted_window.h"

namespace host::window {

template <typename Window>
std::unique_ptr<Display> OpenWindow(const DisplayLost& lost, std::string& error) {
  WindowOptions options;
  options.glyph = vga::Glyph8x16;
  options.displayLost = lost;
  return Window::Open(options, error);
}

template <typename Window>
const modules::Table* WindowModule() {
  static const modules::Table table = {
      .version = modules::kTableVersion,
      .build = CARTOON_MODULE_BUILD,
      .openDisplay = OpenWindow<Window>,
      .startRecorder = nullptr,
  };
  return &table;
}

}  // namespace host::window
