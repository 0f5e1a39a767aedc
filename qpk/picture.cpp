#include "picture.h"

#include <algorithm>

#include "base/vga.h"

namespace qpk {

std::string DecodeQim(const std::vector<uint8_t>& entry, QimPicture& picture) {
  picture = QimPicture{};
  if (entry.size() < engine::kQimHeaderSize) return "shorter than its 16-byte header";
  picture.header = engine::DecodeQimHeader(entry.data());
  const std::string problem = engine::QimEntryProblem(
      picture.header, static_cast<int64_t>(entry.size() - engine::kQimHeaderSize));
  if (!problem.empty()) return problem;
  const size_t paletteBytes = size_t{picture.header.colorCount} * 3;
  const size_t pixelCount = size_t{picture.header.width} * picture.header.height;
  const auto paletteStart = entry.begin() + static_cast<std::ptrdiff_t>(engine::kQimHeaderSize);
  const auto pixelStart = paletteStart + static_cast<std::ptrdiff_t>(paletteBytes);
  picture.palette.assign(paletteStart, pixelStart);
  picture.pixels.assign(pixelStart, pixelStart + static_cast<std::ptrdiff_t>(pixelCount));
  return {};
}

std::vector<uint8_t> PictureRgba(const QimPicture& picture) {
  // The DAC of 256 colours as the picture's palette sets it: the DAC keeps 6 bits of each
  // component, and colours the palette does not reach stay black.
  uint8_t colours[256][4] = {};
  const size_t count = std::min<size_t>(picture.header.colorCount, 256);
  for (size_t i = 0; i < count; ++i) {
    for (size_t c = 0; c < 3; ++c) {
      colours[i][c] = vga::DacTo8Bit(picture.palette[i * 3 + c] & vga::kDacComponentMax);
    }
  }
  for (auto& colour : colours) colour[3] = 255;

  std::vector<uint8_t> rgba(picture.pixels.size() * 4);
  const bool keyed = picture.header.transparent != 0 && !picture.pixels.empty();
  const uint8_t key = keyed ? picture.pixels[0] : 0;
  uint8_t* out = rgba.data();
  for (const uint8_t index : picture.pixels) {
    const uint8_t* colour = colours[index];
    out[0] = colour[0];
    out[1] = colour[1];
    out[2] = colour[2];
    out[3] = keyed && index == key ? 0 : 255;
    out += 4;
  }
  return rgba;
}

}  // namespace qpk
