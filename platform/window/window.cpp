// Placeholder until the SDL window lands.
#include "platform/display.h"

namespace pc {
std::unique_ptr<Display> OpenWindow(std::string& error) {
  error = "this build has no window";
  return nullptr;
}
}  // namespace pc
