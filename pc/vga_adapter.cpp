#include "vga_adapter.h"

#include <algorithm>

namespace pc::detail {

namespace {

// The 16 colours of the text mode, as the DAC holds them after a mode set.
constexpr std::array<uint8_t, 48> kTextColors = {
    0,  0,  0,  0,  0,  42, 0,  42, 0,  0,  42, 42, 42, 0,  0,  42, 0,  42, 42, 21, 0,  42, 42, 42,
    21, 21, 21, 21, 21, 63, 21, 63, 21, 21, 63, 63, 63, 21, 21, 63, 21, 63, 63, 63, 21, 63, 63, 63};

}  // namespace

void VgaAdapter::LoadTextModeColors() {
  std::copy(kTextColors.begin(), kTextColors.end(), dac.begin());
  std::fill(dac.begin() + kTextColors.size(), dac.end(), uint8_t{0});
}

void VgaAdapter::SetMode(uint8_t newMode) {
  mode = newMode == kGraphicsMode ? kGraphicsMode : kTextMode;
  graphics.fill(0);
  LoadTextModeColors();
}

void VgaAdapter::DacWrite(uint8_t first, const uint8_t* rgb, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const size_t index = (first + i) % 256;
    // The DAC keeps six bits of each component.
    for (size_t c = 0; c < 3; ++c) dac[index * 3 + c] = rgb[i * 3 + c] & vga::kDacComponentMax;
  }
}

}  // namespace pc::detail
