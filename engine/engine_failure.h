// The engine's failures of its own, beside the numbered table of EngineError.
#pragma once

#include <memory>
#include <string_view>

#include "base/exit_codes.h"
#include "common/failure.h"

namespace engine {

// Writes "Not enough memory for " + what as one line and ends the program with code 203.
[[noreturn]] void HeapOverflow(std::string_view what);

// A value of T from the heap; when it cannot be had the program ends through HeapOverflow(what()).
template <typename T, typename What>
std::unique_ptr<T> NewOrOverflow(What&& what) {
  return common::NewOrFail<T>(exit_codes::kHeapOverflow, what);
}

}  // namespace engine
