// A table of colours in the VGA DAC's format, and its upload to the DAC.
#pragma once

#include <cstdint>
#include <memory>

namespace engine {

struct Palette {
  // A Palette with room for count colours; the colour bytes are not set.
  static std::unique_ptr<Palette> Create(uint16_t count);
  // Done: the destructor frees `colors`.

  std::unique_ptr<uint8_t[]> colors;  // count x 3 bytes: red, green, blue, each 0 to 63
  uint16_t count = 0;
};

// Writes count colours into the DAC from index first on (ports 3C8h and 3C9h).
void UploadPalette(const uint8_t* colors, uint8_t first, uint16_t count);

}  // namespace engine
