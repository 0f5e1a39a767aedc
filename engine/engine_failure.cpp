/*
 * Ties common::NoMemory to the engine's heap exit code; it does not return.
 */
#include "engine/engine_failure.h"

namespace engine {

void HeapOverflow(std::string_view what) {
  common::NoMemory(exit_codes::kHeapOverflow, what);
}

}  // namespace engine
