/*
 * Returns views into getenv's own storage, which a later setenv can invalidate.
 */
#include "host/environment.h"

#include <cstdlib>

namespace host {

std::string_view Environment(const char* variable) {
  const char* value = std::getenv(variable);
  return value == nullptr ? std::string_view() : std::string_view(value);
}

}  // namespace host
