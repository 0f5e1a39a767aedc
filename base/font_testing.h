// What the tests of the fonts and of the teletype that draws them share: a glyph as text.
#pragma once

#include <cstdint>
#include <string>

#include "base/font.h"

namespace font_testing {

// The 8 x 8 glyph of a character code, row by row, as "#" for a pixel drawn and "." for none.
inline std::string GlyphCell(uint8_t code) {
  std::string cell;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) cell.push_back(vga::Glyph8x8(code)[y] & (0x80 >> x) ? '#' : '.');
  }
  return cell;
}

}  // namespace font_testing
