/*
 * Paints small made-up screens and compares single pixels with colours worked out by hand. Text
 * tests build their cells in a Text, whose State is a view that PaintScreen turns into 640 x 200
 * ARGB pixels, with stand-alone glyph functions in place of a real font. Blink state is passed in
 * as a value, so painting needs no clock, and the timing of the blink is checked apart from the
 * painting. The last test covers the scaling of a painted screen to screenshot size.
 */
#include "platform/picture/screen_pixels.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using pc::picture::BlinkPhase;
using pc::picture::BlinkPhaseAt;
using pc::picture::MillisecondsToNextBlink;
using pc::picture::PaintScreen;

const uint8_t* FullBlock(uint8_t) {
  static const uint8_t kFull[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  return kFull;
}
// Only 'I' has lit pixels, and only in its leftmost column (bit 7 is the left pixel), so one cell
// shows both its character and background colours.
const uint8_t* LeftColumn(uint8_t code) {
  static const uint8_t kLeft[8] = {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
  static const uint8_t kBlank[8] = {};
  return code == 'I' ? kLeft : kBlank;
}

constexpr uint32_t kBlack = 0xFF000000, kBlue = 0xFF0000AA, kGrey = 0xFFAAAAAA,
                   kYellow = 0xFFFFFF55, kWhite = 0xFFFFFFFF, kRed = 0xFFAA0000;

struct Text {
  std::vector<uint16_t> cells = std::vector<uint16_t>(80 * 25, 0x0720);
  // The default cursor row, 30, lies below the 25 rows, so no cursor disturbs a test that doesn't
  // ask for one. The result points into cells, so this Text must outlive it.
  pc::ScreenState State(int row = 30, int column = 0) const {
    return {0x03, nullptr, nullptr, cells.data(), row, column};
  }
};

uint32_t At(const std::vector<uint32_t>& argb, int x, int y) {
  return argb[y * 640 + x];
}

TEST(ScreenPixels, ModeThirteenShowsEachPixelInItsDacColourWidenedToEightBits) {
  std::vector<uint8_t> graphics(64000, 0), dac(768, 0);
  // Widening is six << 2 | six >> 4: 16 gives 64 + 1 = 65, and 63 reaches 255 where the shift
  // alone would stop at 252.
  const struct {
    uint8_t six;
    uint8_t eight;
  } kWidening[] = {{0, 0}, {1, 4}, {15, 60}, {16, 65}, {31, 125}, {32, 130}, {62, 251}, {63, 255}};
  for (int i = 0; i < 8; ++i) {
    dac[3 * (i + 1)] = kWidening[i].six;
    // Green runs through the table backwards, so swapped channels would show up.
    dac[3 * (i + 1) + 1] = kWidening[7 - i].six;
    // 321 is one row plus one pixel: the eight test pixels lie on the diagonal from (0, 0) to (7,
    // 7).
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
    ASSERT_EQ(argb.size(), 640u * 200u);
    // Cell (1, 1) covers x and y from 8 to 15: x = 8 is the glyph's lit column, the rest is
    // background.
    EXPECT_EQ(At(argb, 8, 8), c.lit) << std::hex << int{c.attribute};
    EXPECT_EQ(At(argb, 8, 15), c.lit) << std::hex << int{c.attribute};
    EXPECT_EQ(At(argb, 9, 8), c.unlit) << std::hex << int{c.attribute};
    EXPECT_EQ(At(argb, 15, 15), c.unlit) << std::hex << int{c.attribute};
  }
}

TEST(ScreenPixels, TheCursorLightsTheBottomTwoLinesOfItsCellWhileItsBlinkIsOn) {
  Text text;
  text.cells[24 * 80 + 79] = 0x1E00;  // the last cell, yellow on blue, blank
  std::vector<uint32_t> on, off;
  PaintScreen(text.State(24, 79), FullBlock, {true, true}, on);
  PaintScreen(text.State(24, 79), LeftColumn, {false, true}, off);
  // This repaints the buffer that FullBlock filled with yellow, so any pixel the painter fails to
  // overwrite shows up below.
  PaintScreen(text.State(24, 79), LeftColumn, {true, true}, on);
  for (int line = 0; line < 8; ++line) {
    EXPECT_EQ(At(on, 635, 192 + line), line >= 6 ? kYellow : kBlue) << line;
    EXPECT_EQ(At(off, 635, 192 + line), kBlue) << line;
  }
  EXPECT_EQ(At(on, 627, 199), kBlack);  // the cell beside it
}

TEST(ScreenPixels, ACursorOffTheScreenIsNotDrawn) {
  Text text;
  std::vector<uint32_t> argb;
  // Row 25 is the first one past the screen.
  PaintScreen(text.State(25, 0), LeftColumn, {true, true}, argb);
  for (uint32_t pixel : argb) ASSERT_EQ(pixel, kBlack);
}

TEST(ScreenPixels, TheCursorBlinksEveryEightAndCharactersEverySixteenFramesOfSeventyHertz) {
  // Eight frames at 70 Hz last 114.29 ms, so the cursor first changes at the whole millisecond
  // 115. At 1000 ms, frame 70, the next change is frame 72 at 1028.57 ms, hence 29 ms to go.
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

TEST(ScreenPixels, AScreenshotOfTheTextScreenGivesEachTextPixelTwoAndAHalfColumns) {
  // A white first column of text pixels on black: 2.5 shot columns, the third one half lit.
  std::vector<uint32_t> argb(640 * 200, kBlack);
  for (int y = 0; y < 200; ++y) argb[static_cast<size_t>(y * 640)] = kWhite;
  argb[639] = kWhite;  // the top right text pixel
  std::vector<uint8_t> rgb;
  pc::picture::StretchToShot(argb.data(), 640, 200, rgb);
  ASSERT_EQ(rgb.size(), 1600u * 1200u * 3u);
  auto red = [&rgb](int x, int y) { return rgb[(static_cast<size_t>(y) * 1600 + x) * 3]; };
  for (int y : {0, 600, 1199}) {
    EXPECT_EQ(red(0, y), 255);
    EXPECT_EQ(red(1, y), 255);
    EXPECT_EQ(red(2, y), 128);
    EXPECT_EQ(red(3, y), 0);
  }
  // Text pixel 639 covers shot columns 1597.5 to 1600, so here the half-lit column comes first.
  EXPECT_EQ(red(1597, 5), 128);
  EXPECT_EQ(red(1599, 5), 255);
  EXPECT_EQ(red(1599, 6), 0);  // each text row is 6 shot rows
}

}  // namespace
