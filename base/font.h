// The character glyphs of the PC's screen in code page 866, ASCII and Cyrillic included: 8 x 8
// for the teletype in mode 13h, 8 x 16 for the text mode.
#pragma once

#include <array>
#include <cstdint>

namespace vga {

// Eight rows of the 8 x 8 glyph of character code, top row first; the most significant bit of a
// row is its leftmost pixel.
const uint8_t* Glyph8x8(uint8_t code);
// Sixteen rows of the 8 x 16 glyph of character code, in the same form; a type of its own, so
// that an 8 x 8 glyph cannot be taken for one.
using Glyph16 = std::array<uint8_t, 16>;
const Glyph16& Glyph8x16(uint8_t code);

}  // namespace vga
