// The PC's screen as pixels: mode 13h through the DAC, the 80 x 25 text mode through the 8 x 16
// font and the CGA colours in the VGA's cells of 9 x 16, and the 4:3 picture of either that a
// screenshot saves. No SDL here, so the window and the tests share one way of seeing the screen.
#pragma once

#include <cstdint>
#include <vector>

#include "base/font.h"
#include "base/vga.h"
#include "host/display.h"

namespace host::picture {

// The font: sixteen rows of a character's 8 x 16 glyph, most significant bit leftmost
// (vga::Glyph8x16).
using GlyphFunction = const vga::Glyph16& (*)(uint8_t code);

using vga::kTextColumns;
using vga::kTextRows;
// The VGA's mode 3 draws 8 x 16 glyphs in cells of 9 x 16 dots: 720 x 400, shown at 4:3.
constexpr int kGlyphWidth = 8;
constexpr int kCellWidth = 9;
constexpr int kCellHeight = 16;
constexpr int kTextWidth = kTextColumns * kCellWidth;
constexpr int kTextHeight = kTextRows * kCellHeight;
// Line Graphics Enable: the ninth column of the codes C0h-DFh repeats the eighth, so their lines
// join the next cell; every other code leaves it in the background colour.
constexpr uint8_t kFirstLineGraphic = 0xC0;
constexpr uint8_t kLastLineGraphic = 0xDF;

// The screenshot's 4:3 shape; mode 13h fills it with pixels of 5 x 6.
constexpr int kShotWidth = 1600;
constexpr int kShotHeight = 1200;

// What blinks in text mode at a moment: the cursor and the characters with attribute bit 7.
struct BlinkPhase {
  bool cursorOn = true;
  bool charactersOn = true;
};

// The VGA blinks the cursor every 16 vertical retraces and blinking characters every 32; at the
// text mode's 70 Hz that is one phase of 8 / 70 s and of 16 / 70 s.
BlinkPhase BlinkPhaseAt(int64_t milliseconds);
// Whether a screen in mode, painted at phase shown, looks otherwise at phase now: only the text
// mode blinks.
bool BlinkChanged(uint8_t mode, const BlinkPhase& shown, const BlinkPhase& now);
// Milliseconds from the given moment to the next change of BlinkPhaseAt.
int MillisecondsToNextBlink(int64_t milliseconds);

// A 32-bit pixel 0xAARRGGBB (SDL_PIXELFORMAT_ARGB8888 in memory order of a uint32_t).
constexpr uint32_t Argb(uint8_t r, uint8_t g, uint8_t b) {
  return 0xFF000000u | (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
}
// The 16 colours of an attribute's nibble, as the CGA and the VGA's default palette show them.
extern const uint32_t kCgaColors[16];

// Width and height of the picture PaintScreen makes for a mode.
int PaintedWidth(uint8_t mode);
int PaintedHeight(uint8_t mode);

// Paints the screen into argb (PaintedWidth x PaintedHeight pixels): mode 13h as 320 x 200
// through the DAC, any other mode as the 80 x 25 text screen of 720 x 400 with its cursor.
void PaintScreen(const ScreenState& screen, GlyphFunction glyph, BlinkPhase blink,
                 std::vector<uint32_t>& argb);

// Stretches a painted screen of width x height to kShotWidth x kShotHeight RGB bytes: each source
// row becomes kShotHeight / height rows (6 for mode 13h, 3 for text); columns are widened by whole
// numbers and averaged down to 1600 when the width does not divide it (the text screen's 720
// columns are 2 2/9 pixels wide each).
void StretchToShot(const uint32_t* argb, int width, int height, std::vector<uint8_t>& rgb);

}  // namespace host::picture
