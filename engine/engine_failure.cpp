#include "engine/engine_failure.h"

#include <string>

#include "platform/pc.h"

namespace engine {

void HeapOverflow(std::string_view what) {
  pc::ConsoleWriteLine("Not enough memory for " + std::string(what));
  pc::Exit(kExitHeapOverflow);
}

}  // namespace engine
