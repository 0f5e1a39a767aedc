// The VGA adapter's state that both machines hold: the video mode, the graphics memory of mode
// 13h and the DAC.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "base/vga.h"
#include "pc/pc.h"

namespace pc::detail {

struct VgaAdapter {
  uint8_t mode = kTextMode;
  std::array<uint8_t, vga::kScreenBytes> graphics{};
  std::array<uint8_t, 256 * 3> dac{};

  // The colours of the text mode in the first 16 entries, black in the rest, as a mode set
  // leaves the DAC.
  void LoadTextModeColors();
  // A mode set: clears the graphics memory and the DAC's colours.
  void SetMode(uint8_t newMode);
  void DacWrite(uint8_t first, const uint8_t* rgb, size_t count);
};

}  // namespace pc::detail
