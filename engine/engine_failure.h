// The engine's failures of its own, beside the numbered table of EngineError.
#pragma once

#include <string_view>

namespace engine {

// A picture whose entry does not hold what its header announces.
constexpr int kExitDamagedData = 65;
// The heap cannot supply pixels or a palette (the run-time's "heap overflow").
constexpr int kExitHeapOverflow = 203;

// Writes "Not enough memory for " + what as one line and ends the program with code 203.
[[noreturn]] void HeapOverflow(std::string_view what);

}  // namespace engine
