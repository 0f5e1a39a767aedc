#include "imgconv/pcx_writer.h"

#include <cstring>

#include "common/little_endian.h"
#include "imgconv/pcx.h"

namespace imgconv {

namespace {

constexpr uint8_t kRunMark = 192;
constexpr size_t kMostRun = 63;

// One line's bytes, runs of equal bytes as a run byte and the value; a byte of 192 or more
// always goes in a run, even of one, since alone it would read as a run byte.
void EncodeLine(const uint8_t* line, size_t length, std::vector<uint8_t>& out) {
  for (size_t at = 0; at < length;) {
    const uint8_t value = line[at];
    size_t run = 1;
    while (at + run < length && run < kMostRun && line[at + run] == value) ++run;
    if (run > 1 || value >= kRunMark) out.push_back(static_cast<uint8_t>(kRunMark + run));
    out.push_back(value);
    at += run;
  }
}

}  // namespace

std::vector<uint8_t> EncodePcxFile(uint16_t width, uint16_t height, const uint8_t* pixels,
                                   const uint8_t* palette) {
  std::vector<uint8_t> out(PcxPicture::kHeaderSize, 0);
  const uint16_t bytesPerLine = static_cast<uint16_t>(width + (width % 2));
  out[0] = 10;  // ZSoft
  out[1] = 5;   // the version with a 256-colour palette
  out[2] = 1;   // run-length encoded
  out[3] = 8;   // bits a pixel
  common::PutU16(&out[8], static_cast<uint16_t>(width - 1));
  common::PutU16(&out[10], static_cast<uint16_t>(height - 1));
  common::PutU16(&out[12], 72);  // dots per inch, as drawing programs expect some
  common::PutU16(&out[14], 72);
  out[65] = 1;  // one plane
  common::PutU16(&out[66], bytesPerLine);
  common::PutU16(&out[68], 1);  // a colour palette
  std::vector<uint8_t> line(bytesPerLine, 0);
  for (size_t row = 0; row < height; ++row) {
    std::memcpy(line.data(), pixels + row * width, width);
    EncodeLine(line.data(), line.size(), out);
  }
  out.push_back(12);  // the palette's marker
  out.insert(out.end(), palette, palette + PcxPicture::kPaletteSize);
  return out;
}

}  // namespace imgconv
