// The window of `cartoon`, from its module: SDL2 and X11 are loaded only when a window is asked
// for, so that a headless start goes without them.
#include "host/display.h"
#include "host/module.h"

namespace host {

std::unique_ptr<Display> OpenDisplay(const DisplayLost& lost, std::string& error) {
  const modules::Table* window = modules::Load("cartoon-window.so", error);
  if (window == nullptr) return nullptr;
  if (window->openDisplay == nullptr) {
    error = "cartoon-window.so opens no window";
    return nullptr;
  }
  return window->openDisplay(lost, error);
}

}  // namespace host
