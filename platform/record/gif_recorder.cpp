// Placeholder until the GIF recorder lands.
#include "platform/display.h"

namespace pc {
std::unique_ptr<Recorder> StartRecorder(const std::string&, std::string& error) {
  error = "this build cannot record";
  return nullptr;
}
}  // namespace pc
