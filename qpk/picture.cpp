/*
 * Takes a QIM entry apart into header, palette and pixel indices, turns these into RGBA as the
 * screen shows them, and says why IMGCONV could not have written the bytes. DecodeQim comes first
 * on both paths: PictureRgba reads the palette and pixels that it fills, and NotAsImgconvWrites
 * calls it before it judges the same bytes more strictly. Problems are returned as text, an empty
 * text meaning there is none.
 */
#include "picture.h"

#include <algorithm>
#include <string_view>

#include "base/vga.h"

namespace qpk {

std::string DecodeQim(const std::vector<uint8_t>& entry, QimPicture& picture) {
  picture = QimPicture{};
  if (entry.size() < engine::kQimHeaderSize) return "shorter than its 16-byte header";
  picture.header = engine::DecodeQimHeader(entry.data());
  // The sizes are judged before anything is copied: the ranges below come from the header's own
  // counts and would run past a shorter entry. Bytes after the pixels pass here.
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
  // A picture of no pixels has no first pixel to take the key from, so it counts as not keyed.
  const bool keyed = picture.header.transparent != 0 && !picture.pixels.empty();
  const uint8_t key = keyed ? picture.pixels[0] : 0;
  uint8_t* out = rgba.data();
  for (const uint8_t index : picture.pixels) {
    const uint8_t* colour = colours[index];
    out[0] = colour[0];
    out[1] = colour[1];
    out[2] = colour[2];
    // A key pixel keeps its red, green and blue and loses only its alpha.
    out[3] = keyed && index == key ? 0 : 255;
    out += 4;
  }
  return rgba;
}

std::string NotAsImgconvWrites(const std::vector<uint8_t>& entry, QimPicture& picture) {
  const std::string problem = DecodeQim(entry, picture);
  if (!problem.empty()) return "it is no whole QIM picture: " + problem;
  const engine::QimHeader& header = picture.header;
  if (std::string_view(header.magic, 4) != "QIM>") return "its header does not start with QIM>";
  if (header.colorCount != 256) {
    return "it has " + std::to_string(header.colorCount) + " colours, where IMGCONV writes 256";
  }
  if (header.reserved != 0) return "its header's reserved field is not 0";
  if (header.transparent > 1) {
    return "its transparency is " + std::to_string(header.transparent) + ", not 0 or 1";
  }
  const size_t pixels = size_t{header.width} * header.height;
  if (pixels == 0) return "it has no pixels";
  if (pixels > 65535) return "it has more than 65535 pixels";
  // The first pixel can be read here because a picture of no pixels has returned above.
  if (header.keyColor != picture.pixels[0]) {
    return "its header's key colour is " + std::to_string(header.keyColor) +
           ", not its first pixel's " + std::to_string(picture.pixels[0]);
  }
  for (const uint8_t component : picture.palette) {
    if (component > vga::kDacComponentMax) return "its palette has components above 63";
  }
  // DecodeQim has accepted the entry, so it is at least this long and the difference below cannot
  // wrap around.
  if (entry.size() != engine::kQimHeaderSize + picture.palette.size() + pixels) {
    return "it holds " +
           std::to_string(entry.size() - engine::kQimHeaderSize - picture.palette.size() - pixels) +
           " bytes after its pixels";
  }
  return {};
}

}  // namespace qpk
