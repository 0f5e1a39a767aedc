// The ROM fonts of the VGA: the 8 x 8 glyphs of the teletype and the 8 x 16 ones of the text mode,
// in code page 866.
#include "base/font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ios>
#include <string>
#include <utility>
#include <vector>

#include "base/font_testing.h"

namespace {

using font_testing::GlyphCell;

TEST(Font, HasDistinctGlyphsForLettersDigitsAndCyrillic) {
  // A, a, 0, Ж, ж, я and the box corner: each drawn and no two alike.
  const std::vector<uint8_t> codes = {'A', 'a', '0', 0x86, 0xA6, 0xEF, 0xC9};
  for (size_t i = 0; i < codes.size(); ++i) {
    EXPECT_NE(GlyphCell(codes[i]), std::string(64, '.')) << int{codes[i]};
    for (size_t j = 0; j < i; ++j) EXPECT_NE(GlyphCell(codes[i]), GlyphCell(codes[j]));
  }
  EXPECT_EQ(GlyphCell(' '), std::string(64, '.'));
}

TEST(Font, TheTextModesGlyphsStandAtTheirCodePage866Positions) {
  // Cyrillic capitals and small letters drawn as the Latin letters of the same shape: the font's
  // own order differs from code page 866, so each matches only through the font's Unicode table.
  const std::pair<uint8_t, char> kLookAlikes[] = {
      {0x80, 'A'}, {0x82, 'B'}, {0x85, 'E'}, {0x8D, 'H'}, {0x8E, 'O'},
      {0x90, 'P'}, {0x91, 'C'}, {0xAE, 'o'}, {0xE0, 'p'}, {0xE1, 'c'},
  };
  for (const auto& [cyrillic, latin] : kLookAlikes) {
    EXPECT_EQ(vga::Glyph8x16(cyrillic), vga::Glyph8x16(static_cast<uint8_t>(latin)))
        << std::hex << int{cyrillic};
    EXPECT_NE(vga::Glyph8x16(cyrillic), vga::Glyph8x16(static_cast<uint8_t>(latin + 1)))
        << std::hex << int{cyrillic};
  }
}

TEST(Font, BothFontsHoldTheBlocksAndLinesOfCodePage866) {
  // Rows of the 8 x 8 font at 0, 3 and 7 and of the 8 x 16 font at 0, 7 and 15.
  const struct {
    uint8_t code;
    uint8_t top, middle, bottom;
  } cases[] = {
      {0x00, 0x00, 0x00, 0x00}, {0x20, 0x00, 0x00, 0x00}, {0xDB, 0xFF, 0xFF, 0xFF},
      {0xDD, 0xF0, 0xF0, 0xF0}, {0xDE, 0x0F, 0x0F, 0x0F}, {0xDC, 0x00, 0x00, 0xFF},
      {0xDF, 0xFF, 0xFF, 0x00}, {0xB3, 0x18, 0x18, 0x18}, {0xBA, 0x36, 0x36, 0x36},
  };
  for (const auto& c : cases) {
    const uint8_t* small = vga::Glyph8x8(c.code);
    const vga::Glyph16& large = vga::Glyph8x16(c.code);
    EXPECT_EQ(small[0], c.top) << std::hex << int{c.code};
    EXPECT_EQ(small[3], c.middle) << std::hex << int{c.code};
    EXPECT_EQ(small[7], c.bottom) << std::hex << int{c.code};
    EXPECT_EQ(large[0], c.top) << std::hex << int{c.code};
    EXPECT_EQ(large[6], c.middle) << std::hex << int{c.code};
    EXPECT_EQ(large[15], c.bottom) << std::hex << int{c.code};
  }
  // The single horizontal line reaches both edges of its cell, to join the ninth column.
  const vga::Glyph16& line = vga::Glyph8x16(0xC4);
  EXPECT_TRUE(std::find(line.begin(), line.end(), 0xFF) != line.end());
  EXPECT_TRUE(std::find(vga::Glyph8x8(0xC4), vga::Glyph8x8(0xC4) + 8, 0xFF) !=
              vga::Glyph8x8(0xC4) + 8);
}

}  // namespace
