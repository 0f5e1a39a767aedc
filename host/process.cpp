/*
 * Thin wrappers over the C library's exit calls.
 */
#include "host/process.h"

#include <cstdlib>

namespace host {

void EndProcess(int code) {
  std::exit(code);
}

void EndProcessAtOnce(int code) {
  std::_Exit(code);
}

bool AtProcessEnd(void (*handler)()) {
  // atexit gives 0 on success; handlers run last registered first.
  return std::atexit(handler) == 0;
}

}  // namespace host
