// The facts of the VGA's mode 13h that the logic, the PC layer and the tools all use.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vga {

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
