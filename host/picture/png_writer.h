// Writes pictures as PNG files: the window's screenshots and the README's picture of the show
// (RGB), qpk's views of pictures (RGBA) and its kits (indexed, in the picture's own palette).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host::picture {

// Writes width x height pixels of 3 bytes (red, green, blue), rows top first, to path. With
// exclusive, an existing file is never replaced. Returns false and sets error on failure; a file
// the call created is then removed again.
bool WritePng(const std::string& path, int width, int height, const uint8_t* rgb,
              std::string& error, bool exclusive = false);
// The same with 4 bytes a pixel (red, green, blue, alpha), for pictures with transparent pixels.
bool WritePngRgba(const std::string& path, int width, int height, const uint8_t* rgba,
                  std::string& error, bool exclusive = false);
// The same with 1 byte a pixel, an index into palette (colours x 3 bytes, red, green, blue; at
// most 256 colours); alpha, when not empty, gives the alpha of each colour (a tRNS chunk).
bool WritePngIndexed(const std::string& path, int width, int height, const uint8_t* indices,
                     const std::vector<uint8_t>& palette, const std::vector<uint8_t>& alpha,
                     std::string& error, bool exclusive = false);

}  // namespace host::picture
