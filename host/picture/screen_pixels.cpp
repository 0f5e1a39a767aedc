#include "host/picture/screen_pixels.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "base/timer.h"
#include "base/vga.h"

namespace host::picture {

namespace {

// The VGA's text mode refreshes at 70 Hz (its 28.322 MHz dot clock over 900 dots a line and 449
// lines a frame). Its CRT controller toggles the cursor every 8 frames (on 8, off 8: a blink every
// 0.23 s) and blinking characters every 16, half that rate.
constexpr int64_t kRefreshHz = 70;
constexpr int64_t kCursorFrames = 8;
constexpr int64_t kCharacterFrames = 16;

int64_t FramesAt(int64_t milliseconds) {
  return milliseconds * kRefreshHz / 1000;
}

// The VGA BIOS's mode 3 sets the cursor to scan lines 13 and 14 of the 16 (its emulation of the
// CGA's lines 6 and 7 of 8); line 15 stays clear.
constexpr int kCursorFirstLine = 13;
constexpr int kCursorLastLine = 14;

void PaintGraphics(const ScreenState& screen, uint32_t* out) {
  uint32_t colors[256];
  for (int i = 0; i < 256; ++i) {
    const uint8_t* c = screen.dac + 3 * i;
    colors[i] =
        Argb(vga::DacTo8Bit(c[0] & 63), vga::DacTo8Bit(c[1] & 63), vga::DacTo8Bit(c[2] & 63));
  }
  const uint8_t* in = screen.graphics;
  for (size_t i = 0; i < vga::kScreenBytes; ++i) out[i] = colors[in[i]];
}

void PaintText(const ScreenState& screen, GlyphFunction glyph, BlinkPhase blink, uint32_t* out) {
  for (int row = 0; row < vga::kTextRows; ++row) {
    for (int column = 0; column < vga::kTextColumns; ++column) {
      const uint16_t cell = screen.text[row * vga::kTextColumns + column];
      const uint8_t attribute = static_cast<uint8_t>(cell >> 8);
      // Mode 3's default: bit 7 blinks the character, so the background has 8 colours.
      const uint32_t background = kCgaColors[(attribute >> 4) & 7];
      const bool hidden = (attribute & 0x80) != 0 && !blink.charactersOn;
      const uint32_t foreground = hidden ? background : kCgaColors[attribute & 15];
      const bool cursorHere =
          blink.cursorOn && row == screen.cursorRow && column == screen.cursorColumn;
      const uint8_t code = static_cast<uint8_t>(cell & 0xFF);
      const vga::Glyph16& rows = glyph(code);
      const bool lineGraphic = code >= kFirstLineGraphic && code <= kLastLineGraphic;
      uint32_t* cellOut = out + row * kCellHeight * kTextWidth + column * kCellWidth;
      for (int line = 0; line < kCellHeight; ++line) {
        const bool cursorLine = cursorHere && line >= kCursorFirstLine && line <= kCursorLastLine;
        const unsigned bits = cursorLine ? 0xFFu : rows[line];
        uint32_t* p = cellOut + line * kTextWidth;
        for (int x = 0; x < kGlyphWidth; ++x) {
          p[x] = (bits & (0x80u >> x)) ? foreground : background;
        }
        // The cursor fills the whole cell, ninth column included.
        const bool ninthLit = cursorLine || (lineGraphic && (bits & 1u) != 0);
        p[kGlyphWidth] = ninthLit ? foreground : background;
      }
    }
  }
}

}  // namespace

const uint32_t kCgaColors[16] = {
    Argb(0x00, 0x00, 0x00), Argb(0x00, 0x00, 0xAA), Argb(0x00, 0xAA, 0x00), Argb(0x00, 0xAA, 0xAA),
    Argb(0xAA, 0x00, 0x00), Argb(0xAA, 0x00, 0xAA), Argb(0xAA, 0x55, 0x00), Argb(0xAA, 0xAA, 0xAA),
    Argb(0x55, 0x55, 0x55), Argb(0x55, 0x55, 0xFF), Argb(0x55, 0xFF, 0x55), Argb(0x55, 0xFF, 0xFF),
    Argb(0xFF, 0x55, 0x55), Argb(0xFF, 0x55, 0xFF), Argb(0xFF, 0xFF, 0x55), Argb(0xFF, 0xFF, 0xFF),
};

BlinkPhase BlinkPhaseAt(int64_t milliseconds) {
  const int64_t frames = FramesAt(milliseconds);
  return {(frames / kCursorFrames) % 2 == 0, (frames / kCharacterFrames) % 2 == 0};
}

bool BlinkChanged(uint8_t mode, const BlinkPhase& shown, const BlinkPhase& now) {
  return mode != vga::kGraphicsMode &&
         (now.cursorOn != shown.cursorOn || now.charactersOn != shown.charactersOn);
}

int MillisecondsToNextBlink(int64_t milliseconds) {
  const int64_t nextFrame = (FramesAt(milliseconds) / kCursorFrames + 1) * kCursorFrames;
  const int64_t at = (nextFrame * 1000 + kRefreshHz - 1) / kRefreshHz;
  return static_cast<int>(std::max<int64_t>(1, at - milliseconds));
}

int PaintedWidth(uint8_t mode) {
  return mode == vga::kGraphicsMode ? vga::kScreenWidth : kTextWidth;
}
int PaintedHeight(uint8_t mode) {
  return mode == vga::kGraphicsMode ? vga::kScreenHeight : kTextHeight;
}

void PaintScreen(const ScreenState& screen, GlyphFunction glyph, BlinkPhase blink,
                 std::vector<uint32_t>& argb) {
  argb.resize(static_cast<size_t>(PaintedWidth(screen.mode)) *
              static_cast<size_t>(PaintedHeight(screen.mode)));
  if (screen.mode == vga::kGraphicsMode) {
    PaintGraphics(screen, argb.data());
  } else {
    PaintText(screen, glyph, blink, argb.data());
  }
}

void StretchToShot(const uint32_t* argb, int width, int height, std::vector<uint8_t>& rgb) {
  // Widen each column by `widen` so that width x widen is a multiple of the shot's width, then
  // average each group of `group` widened columns into one.
  const int widen = kShotWidth / std::gcd(kShotWidth, width);
  const int group = width * widen / kShotWidth;
  const int rowRepeat = kShotHeight / height;
  std::vector<uint8_t> line(static_cast<size_t>(kShotWidth) * 3);
  rgb.resize(static_cast<size_t>(kShotWidth) * kShotHeight * 3);
  for (int y = 0; y < height; ++y) {
    const uint32_t* in = argb + static_cast<size_t>(y) * static_cast<size_t>(width);
    uint8_t* o = line.data();
    for (int x = 0; x < kShotWidth; ++x) {
      unsigned r = 0, g = 0, b = 0;
      for (int i = 0; i < group; ++i) {
        const uint32_t p = in[(x * group + i) / widen];
        r += (p >> 16) & 0xFF;
        g += (p >> 8) & 0xFF;
        b += p & 0xFF;
      }
      const unsigned half = static_cast<unsigned>(group) / 2;
      *o++ = static_cast<uint8_t>((r + half) / static_cast<unsigned>(group));
      *o++ = static_cast<uint8_t>((g + half) / static_cast<unsigned>(group));
      *o++ = static_cast<uint8_t>((b + half) / static_cast<unsigned>(group));
    }
    for (int k = 0; k < rowRepeat; ++k) {
      std::memcpy(rgb.data() + (static_cast<size_t>(y * rowRepeat + k) * line.size()), line.data(),
                  line.size());
    }
  }
}

}  // namespace host::picture
