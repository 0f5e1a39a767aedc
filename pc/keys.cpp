#include "keys.h"

#include <array>
#include <string_view>

namespace pc {

namespace {

// Scan codes of the US keyboard (set 1, as the BIOS delivers them), by the unshifted and the
// shifted character of each key.
struct KeyRow {
  uint8_t firstScan;
  std::string_view plain;
  std::string_view shifted;
};
constexpr std::array<KeyRow, 4> kRows = {{
    {0x02, "1234567890-=", "!@#$%^&*()_+"},
    {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
    {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
}};

constexpr std::array<uint16_t, 128> MakeTable() {
  std::array<uint16_t, 128> table{};
  for (const KeyRow& row : kRows) {
    for (size_t i = 0; i < row.plain.size(); ++i) {
      const auto scan = static_cast<uint16_t>((row.firstScan + i) << 8);
      table[static_cast<uint8_t>(row.plain[i])] = static_cast<uint16_t>(scan | row.plain[i]);
      table[static_cast<uint8_t>(row.shifted[i])] = static_cast<uint16_t>(scan | row.shifted[i]);
    }
  }
  table[' '] = 0x3920;
  table[13] = 0x1C0D;  // Enter
  table[8] = 0x0E08;   // Backspace
  table[27] = 0x011B;  // Esc
  table[9] = 0x0F09;   // Tab
  return table;
}

constexpr std::array<uint16_t, 128> kKeyCodes = MakeTable();

}  // namespace

uint16_t KeyCodeOfCharacter(uint8_t ascii) {
  return ascii < kKeyCodes.size() ? kKeyCodes[ascii] : 0;
}

}  // namespace pc
