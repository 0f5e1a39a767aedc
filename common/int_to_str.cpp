/*
 * Formats through std::to_string, so the lowest value, -2147483648, needs no special case.
 */
#include "common/int_to_str.h"

namespace common {

std::string IntToStr(int32_t n) {
  return std::to_string(n);
}

}  // namespace common
