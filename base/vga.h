// The facts of the VGA's two modes that the logic, the emulated PC, the host's displays and the
// tools all use.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vga {

// The BIOS video modes: 80 x 25 text, and 320 x 200 in 256 colours.
constexpr uint8_t kTextMode = 0x03;
constexpr uint8_t kGraphicsMode = 0x13;

// The text mode's screen of cells.
constexpr int kTextColumns = 80;
constexpr int kTextRows = 25;

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
// One byte per pixel: the graphics memory at A000:0000 and a full-screen picture.
constexpr size_t kScreenBytes = 64000;
// The DAC keeps 6 bits of each red, green and blue component.
constexpr uint8_t kDacComponentMax = 63;

// 8-bit display value of a 6-bit DAC component: the top bits repeat in the low ones, so 63 becomes
// 255 and 0 stays 0.
constexpr uint8_t DacTo8Bit(uint8_t v) {
  return static_cast<uint8_t>((v << 2) | (v >> 4));
}

}  // namespace vga
