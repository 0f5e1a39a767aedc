// Reads PNG pictures as a drawing program saves them: indexed (1 to 8 bits, with or without a
// tRNS chunk), grey and RGB (8 or 16 bits, with an alpha channel or a tRNS colour, or without).
// qpk's build takes the pictures of a kit with it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host::picture {

enum class PngKind : uint8_t { kIndexed, kGrey, kGreyAlpha, kRgb, kRgba };

struct PngPicture {
  int width = 0;
  int height = 0;
  PngKind kind = PngKind::kRgb;
  int bitDepth = 8;  // as stored: 1, 2, 4, 8 or 16
  // kIndexed: one index a pixel, rows top first; the PLTE's colours (3 bytes each, red, green,
  // blue) and the alpha of each (255 where tRNS says nothing).
  std::vector<uint8_t> indices;
  std::vector<uint8_t> palette;
  std::vector<uint8_t> paletteAlpha;
  // Every other kind: red, green, blue and alpha of each pixel, 8 bits each, grey spread to all
  // three, 16 bits rounded to 8. Alpha is 0 only where the pixel is fully see-through (an alpha
  // of 0, or the tRNS colour), however many bits the file gave it.
  std::vector<uint8_t> rgba;
};

// Reads path; false, with the reason in error, when it is no PNG that can be read whole.
bool ReadPng(const std::string& path, PngPicture& picture, std::string& error);

}  // namespace host::picture
