#pragma once

#include <string>
#include <string_view>

namespace common {

// text with every control byte (0 to 31 and 127) shown as '?', so that a name read from a
// damaged file stays on its line and cannot drive the terminal.
inline std::string Printable(std::string_view text) {
  std::string shown(text);
  for (char& c : shown) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) c = '?';
  }
  return shown;
}

}  // namespace common
