#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace common {

// Names and texts of the system are short strings: at most 255 single-byte characters.
constexpr size_t kShortStringMax = 255;

// The first n characters of text (all of it when shorter).
inline std::string Cut(std::string_view text, size_t n) {
  return std::string(text.substr(0, n));
}

inline std::string ShortString(std::string_view text) {
  return Cut(text, kShortStringMax);
}

}  // namespace common
