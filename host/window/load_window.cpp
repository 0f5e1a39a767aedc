// The window of `cartoon`, from its modules: XCB, or SDL2 and X11, are loaded only when a window
// is asked for, so that a headless start goes without them.
#include "host/display.h"
#include "host/module.h"
#include "host/window/window_choice.h"

namespace host {

std::unique_ptr<Display> OpenDisplay(const DisplayLost& lost, std::string& error) {
  if (window::ChooseWindowBackend() == window::WindowBackend::kOwnX11) {
    // Where our own window cannot be loaded or cannot open, SDL's is tried as before: its reason
    // is the one told when neither opens.
    std::string ignored;
    const modules::Table* own = modules::Load("cartoon-x11.so", ignored);
    if (own != nullptr && own->openDisplay != nullptr) {
      if (std::unique_ptr<Display> display = own->openDisplay(lost, ignored)) return display;
    }
  }
  const modules::Table* window = modules::Load("cartoon-window.so", error);
  if (window == nullptr) return nullptr;
  if (window->openDisplay == nullptr) {
    error = "cartoon-window.so opens no window";
    return nullptr;
  }
  return window->openDisplay(lost, error);
}

}  // namespace host
