#include "common/int_to_str.h"

std::string IntToStr(int32_t n) {
  return std::to_string(n);
}
