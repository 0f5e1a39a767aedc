// The 8 x 8 character glyphs of the PC's screen, for the teletype in mode 13h and for showing
// the text mode: code page 866, ASCII and Cyrillic included.
#pragma once

#include <cstdint>

namespace pc {

// Eight rows of the glyph of character code, top row first; the most significant bit of a row
// is its leftmost pixel.
const uint8_t* Glyph8x8(uint8_t code);

}  // namespace pc
