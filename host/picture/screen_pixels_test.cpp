/*
 * Checks how the PC's screen becomes pixels, in three parts: PaintScreen for both modes, the
 * blink's timing, and the stretch to the screenshot's size. Painting is tested with small made-up
 * fonts instead of the real one, so each lit pixel can be traced to one bit of a glyph. Text tests
 * build their cells in a Text, paint them, and read single pixels of the 720 x 400 result through
 * At. The stretch tests skip painting and feed StretchToShot pictures that are black but for
 * single white columns and dots.
 */
#include "host/picture/screen_pixels.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using host::picture::BlinkPhase;
using host::picture::BlinkPhaseAt;
using host::picture::MillisecondsToNextBlink;
using host::picture::PaintScreen;

// Fonts of 8 x 16 glyphs that show where each bit of a glyph lands.
const vga::Glyph16& LeftColumn(uint8_t code) {
  // 0x80 is the leftmost of the eight bits. Codes other than 'I' are blank, so the cells around
  // the tested one show only their background.
  static const vga::Glyph16 kLeft = {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
                                     0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
  static const vga::Glyph16 kBlank = {};
  return code == 'I' ? kLeft : kBlank;
}
// Every code: its rightmost column lit on the even lines, its seventh column on the odd ones.
const vga::Glyph16& RightColumns(uint8_t) {
  static const vga::Glyph16 kRight = {0x01, 0x02, 0x01, 0x02, 0x01, 0x02, 0x01, 0x02,
                                      0x01, 0x02, 0x01, 0x02, 0x01, 0x02, 0x01, 0x02};
  return kRight;
}

constexpr uint32_t kBlack = 0xFF000000, kBlue = 0xFF0000AA, kGrey = 0xFFAAAAAA,
                   kYellow = 0xFFFFFF55, kWhite = 0xFFFFFFFF, kRed = 0xFFAA0000;

struct Text {
  // Attribute 07h and a space: light grey on black.
  std::vector<uint16_t> cells = std::vector<uint16_t>(80 * 25, 0x0720);
  // Row 30 lies below the 25 rows, so no cursor is painted unless a test asks for one. The state
  // points into cells, so the Text must outlive it. The graphics and DAC pointers may be null
  // because the text mode does not read them.
  host::ScreenState State(int row = 30, int column = 0) const {
    return {0x03, nullptr, nullptr, cells.data(), row, column};
  }
};

// Only for a painted text screen, whose rows are 720 pixels wide.
uint32_t At(const std::vector<uint32_t>& argb, int x, int y) {
  return argb[static_cast<size_t>(y * 720 + x)];
}

TEST(ScreenPixels, ModeThirteenShowsEachPixelInItsDacColourWidenedToEightBits) {
  std::vector<uint8_t> graphics(64000, 0), dac(768, 0);
  // The two high bits of the six fill the two low bits of the eight: 16 becomes 64 + 1 = 65, and
  // 63 becomes 252 + 3 = 255, so full brightness is reached.
  const struct {
    uint8_t six;
    uint8_t eight;
  } kWidening[] = {{0, 0}, {1, 4}, {15, 60}, {16, 65}, {31, 125}, {32, 130}, {62, 251}, {63, 255}};
  // A step of 321 is one row and one column, so the pixels lie on a diagonal. Colours start at 1,
  // which leaves 0 black for the rest. Red climbs through the table while green descends, so
  // swapped channels would fail.
  for (int i = 0; i < 8; ++i) {
    dac[3 * (i + 1)] = kWidening[i].six;
    dac[3 * (i + 1) + 1] = kWidening[7 - i].six;
    graphics[static_cast<size_t>(i * 321)] = static_cast<uint8_t>(i + 1);
  }
  std::vector<uint32_t> argb;
  PaintScreen({0x13, graphics.data(), dac.data(), nullptr, 0, 0}, nullptr, {}, argb);
  ASSERT_EQ(argb.size(), 64000u);
  for (int i = 0; i < 8; ++i) {
    const uint32_t expected = 0xFF000000u | (uint32_t{kWidening[i].eight} << 16) |
                              (uint32_t{kWidening[7 - i].eight} << 8);
    EXPECT_EQ(argb[static_cast<size_t>(i * 321)], expected) << int{kWidening[i].six};
  }
  EXPECT_EQ(argb[1], kBlack);
}

TEST(ScreenPixels, TextCellsTakeTheirColoursFromTheAttribute) {
  const struct {
    uint8_t attribute;
    BlinkPhase blink;
    uint32_t lit, unlit;
  } cases[] = {
      {0x07, {}, kGrey, kBlack},
      {0x1E, {}, kYellow, kBlue},
      {0x4F, {}, kWhite, kRed},
      // Bit 7 blinks the character; the background has only the 8 dark colours.
      {0x8F, {true, true}, kWhite, kBlack},
      {0x8F, {true, false}, kBlack, kBlack},
      {0xF1, {true, true}, kBlue, kGrey},
      {0x0F, {true, false}, kWhite, kBlack},
  };
  for (const auto& c : cases) {
    Text text;
    text.cells[81] = static_cast<uint16_t>(c.attribute << 8 | 'I');  // row 1, column 1
    std::vector<uint32_t> argb;
    PaintScreen(text.State(), LeftColumn, c.blink, argb);
    // Row 1, column 1 is the cell of 9 x 16 at (9, 16).
    ASSERT_EQ(argb.size(), 720u * 400u);
    // The cell spans x 9 to 17 and y 16 to 31. These four look at the glyph's column on its first
    // and last line, the column beside it, and the blank ninth column; x 18 already belongs to the
    // next cell.
    EXPECT_EQ(At(argb, 9, 16), c.lit) << std::hex << int{c.attribute};
    EXPECT_EQ(At(argb, 9, 31), c.lit) << std::hex << int{c.attribute};
    EXPECT_EQ(At(argb, 10, 16), c.unlit) << std::hex << int{c.attribute};
    EXPECT_EQ(At(argb, 17, 31), c.unlit) << std::hex << int{c.attribute};
    EXPECT_EQ(At(argb, 18, 16), kBlack) << std::hex << int{c.attribute};
  }
}

TEST(ScreenPixels, TheNinthColumnRepeatsTheEighthOnlyForTheLineGraphicsC0hToDFh) {
  // BFh and C0h, DFh and E0h stand on either side of the range's two ends. B3h is a line character
  // too, yet lies outside the range and gets no ninth column.
  const struct {
    uint8_t code;
    bool repeats;
  } cases[] = {
      {0x00, false}, {'A', false}, {0xB3, false}, {0xBF, false}, {0xC0, true},
      {0xC4, true},  {0xDB, true}, {0xDF, true},  {0xE0, false}, {0xFF, false},
  };
  for (const auto& c : cases) {
    Text text;
    text.cells[2 * 80 + 3] = static_cast<uint16_t>(0x1E00 | c.code);  // yellow on blue
    std::vector<uint32_t> argb;
    PaintScreen(text.State(), RightColumns, {true, true}, argb);
    const int left = 3 * 9, top = 2 * 16;
    for (int line = 0; line < 16; ++line) {
      const bool eighthLit = line % 2 == 0;
      EXPECT_EQ(At(argb, left + 7, top + line), eighthLit ? kYellow : kBlue) << int{c.code};
      EXPECT_EQ(At(argb, left + 6, top + line), eighthLit ? kBlue : kYellow) << int{c.code};
      EXPECT_EQ(At(argb, left + 8, top + line), c.repeats && eighthLit ? kYellow : kBlue)
          << std::hex << int{c.code} << " line " << std::dec << line;
    }
  }
}

TEST(ScreenPixels, TheCursorLightsScanLinesThirteenAndFourteenOfItsWholeCellWhileItsBlinkIsOn) {
  Text text;
  // Character code 0 is blank in LeftColumn, so only the cursor can light anything in this cell.
  // Being the last cell, it also shows that painting reaches the bottom right corner.
  text.cells[24 * 80 + 79] = 0x1E00;  // the last cell, yellow on blue, blank
  std::vector<uint32_t> on, off;
  PaintScreen(text.State(24, 79), LeftColumn, {false, true}, off);
  PaintScreen(text.State(24, 79), LeftColumn, {true, true}, on);
  const int left = 79 * 9, top = 24 * 16;
  for (int line = 0; line < 16; ++line) {
    // The first column, one in the middle, and the ninth, which no glyph bit covers.
    for (int x : {0, 4, 8}) {
      EXPECT_EQ(At(on, left + x, top + line), line == 13 || line == 14 ? kYellow : kBlue) << line;
      EXPECT_EQ(At(off, left + x, top + line), kBlue) << line;
    }
  }
  EXPECT_EQ(At(on, left - 1, 399), kBlack);  // the cell beside it
}

TEST(ScreenPixels, ACursorOffTheScreenIsNotDrawn) {
  Text text;
  std::vector<uint32_t> argb;
  // Row 25 is the first one past the bottom, with a column that would be valid.
  PaintScreen(text.State(25, 0), LeftColumn, {true, true}, argb);
  for (uint32_t pixel : argb) ASSERT_EQ(pixel, kBlack);
}

TEST(ScreenPixels, TheCursorBlinksEveryEightAndCharactersEverySixteenFramesOfSeventyHertz) {
  // Each change is tried at its first millisecond and some also just before. At 114 ms 7 whole
  // frames have passed, at 115 ms 8, so the cursor goes off. At 229 ms it is frame 16: the cursor
  // returns and the characters go off. At 1000 ms it is frame 70, and frame 72 begins after 1028.6
  // ms, hence 29.
  const struct {
    int64_t ms;
    bool cursorOn, charactersOn;
    int toNext;
  } cases[] = {
      {0, true, true, 115},   {114, true, true, 1},    {115, false, true, 114},
      {228, false, true, 1},  {229, true, false, 114}, {343, false, false, 115},
      {458, true, true, 114}, {1000, true, true, 29},
  };
  for (const auto& c : cases) {
    const BlinkPhase phase = BlinkPhaseAt(c.ms);
    EXPECT_EQ(phase.cursorOn, c.cursorOn) << c.ms;
    EXPECT_EQ(phase.charactersOn, c.charactersOn) << c.ms;
    EXPECT_EQ(MillisecondsToNextBlink(c.ms), c.toNext) << c.ms;
  }
}

TEST(ScreenPixels, AScreenshotOfAPictureSixHundredFortyWideGivesEachPixelTwoAndAHalfColumns) {
  // A white first column of pixels on black: 2.5 shot columns, the third one half lit.
  std::vector<uint32_t> argb(640 * 200, kBlack);
  for (int y = 0; y < 200; ++y) argb[static_cast<size_t>(y * 640)] = kWhite;
  argb[639] = kWhite;  // the top right text pixel
  std::vector<uint8_t> rgb;
  host::picture::StretchToShot(argb.data(), 640, 200, rgb);
  ASSERT_EQ(rgb.size(), 1600u * 1200u * 3u);
  auto red = [&rgb](int x, int y) { return rgb[(static_cast<size_t>(y) * 1600 + x) * 3]; };
  for (int y : {0, 600, 1199}) {
    EXPECT_EQ(red(0, y), 255);
    EXPECT_EQ(red(1, y), 255);
    // Columns are widened by 5 and averaged in twos. Shot column 2 takes one white and one black
    // part: (255 + 0 + 1) / 2 = 128, the 1 rounding to nearest.
    EXPECT_EQ(red(2, y), 128);
    EXPECT_EQ(red(3, y), 0);
  }
  // The right edge mirrors the left: column 1597 mixes source columns 638 and 639.
  EXPECT_EQ(red(1597, 5), 128);
  EXPECT_EQ(red(1599, 5), 255);
  EXPECT_EQ(red(1599, 6), 0);  // each row of 200 is 6 shot rows
}

TEST(ScreenPixels, AScreenshotOfTheTextScreenGivesEachDotTwoAndTwoNinthsColumnsAndThreeRows) {
  // The text screen's first dot column white on black: 20 / 9 shot columns, the third 2 / 9 lit.
  std::vector<uint32_t> argb(720 * 400, kBlack);
  for (int y = 0; y < 400; ++y) argb[static_cast<size_t>(y * 720)] = kWhite;
  argb[719] = kWhite;  // the top right dot
  std::vector<uint8_t> rgb;
  host::picture::StretchToShot(argb.data(), 720, 400, rgb);
  ASSERT_EQ(rgb.size(), 1600u * 1200u * 3u);
  auto red = [&rgb](int x, int y) { return rgb[(static_cast<size_t>(y) * 1600 + x) * 3]; };
  for (int y : {0, 600, 1199}) {
    EXPECT_EQ(red(0, y), 255);
    EXPECT_EQ(red(1, y), 255);
    // Widened by 20 and averaged in nines: shot column 2 covers widened columns 18 to 26, of which
    // 18 and 19 are white, so (510 + 4) / 9 = 57.
    EXPECT_EQ(red(2, y), 57);  // 2 of 9 parts of 255, rounded
    EXPECT_EQ(red(3, y), 0);
  }
  EXPECT_EQ(red(1597, 2), 57);
  EXPECT_EQ(red(1599, 2), 255);
  EXPECT_EQ(red(1599, 3), 0);  // each text line is 3 shot rows
}

}  // namespace
