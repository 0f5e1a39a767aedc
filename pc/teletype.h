// The emulated PC's console: code page 866, the 80 x 25 text screen and the BIOS teletype that
// writes on it, or in mode 13h draws 8 x 8 glyphs into the graphics memory.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/vga.h"
#include "vga_adapter.h"

namespace pc::detail {

using vga::kTextColumns;
using vga::kTextRows;
// Space in the CRT's default attribute 7 (light grey on black), as a mode set leaves the cells.
constexpr uint16_t kBlankCell = 0x0720;

// Decodes UTF-8 into code page 866; a character code page 866 lacks, or a malformed sequence,
// becomes "?".
std::string Utf8ToCp866(std::string_view text);

struct TextScreen {
  std::array<uint16_t, kTextColumns * kTextRows> cells{};  // character | attribute << 8
  int cursorRow = 0;
  int cursorColumn = 0;

  // As a mode set leaves it: blank cells, the cursor at the top left.
  void Clear() {
    cells.fill(kBlankCell);
    cursorRow = 0;
    cursorColumn = 0;
  }
};

// One character through the BIOS teletype (interrupt 10h function 0Eh): bell, backspace, line
// feed and carriage return move the cursor; anything else is drawn and the cursor advances,
// wrapping at the end of the row and scrolling at the bottom of the screen. The cursor of the
// text screen serves mode 13h too.
void Teletype(VgaAdapter& vga, TextScreen& text, uint8_t code);

}  // namespace pc::detail
