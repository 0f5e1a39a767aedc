#pragma once

#include <cstdint>
#include <string>

namespace common {

// The decimal digits of n without leading zeros or blanks, "-" first when n is negative.
std::string IntToStr(int32_t n);

}  // namespace common
