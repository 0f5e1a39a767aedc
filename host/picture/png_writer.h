// Writes pictures as PNG files: the window's screenshots and the README's picture of the show
// (RGB), qpk's views of pictures (RGBA) and its kits (indexed, in the picture's own palette).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host::picture {

// The bytes of a PNG file of width x height pixels of 3 bytes (red, green, blue) or, with alpha,
// 4 (red, green, blue, alpha), rows top first. Returns false and sets error when it cannot be made.
bool EncodePng(int width, int height, const uint8_t* pixels, bool alpha, std::vector<uint8_t>& png,
               std::string& error);
// The same with 1 byte a pixel, an index into palette (colours x 3 bytes, red, green, blue; at
// most 256 colours); alpha, when not empty, gives the alpha of each colour (a tRNS chunk).
bool EncodePngIndexed(int width, int height, const uint8_t* indices,
                      const std::vector<uint8_t>& palette, const std::vector<uint8_t>& alpha,
                      std::vector<uint8_t>& png, std::string& error);

// Writes width x height pixels of 3 bytes (red, green, blue), rows top first, to path, put in
// place whole (host::Output): a link followed to the file it names, a FIFO or a device written
// directly. With exclusive, only a name that nothing holds is taken, and whatever holds it is
// kept. Returns false and sets error on failure, leaving the name as it was.
bool WritePng(const std::string& path, int width, int height, const uint8_t* rgb,
              std::string& error, bool exclusive = false);
// The same with 4 bytes a pixel (red, green, blue, alpha), for pictures with transparent pixels.
bool WritePngRgba(const std::string& path, int width, int height, const uint8_t* rgba,
                  std::string& error, bool exclusive = false);

}  // namespace host::picture
