// Writes an RGB picture as a PNG file: the window's screenshots and the README's picture of the
// show are made with it.
#pragma once

#include <cstdint>
#include <string>

namespace host::picture {

// Writes width x height pixels of 3 bytes (red, green, blue), rows top first, to path. With
// exclusive, an existing file is never replaced. Returns false and sets error on failure; a file
// the call created is then removed again.
bool WritePng(const std::string& path, int width, int height, const uint8_t* rgb,
              std::string& error, bool exclusive = false);
// The same with 4 bytes a pixel (red, green, blue, alpha), for pictures with transparent pixels.
bool WritePngRgba(const std::string& path, int width, int height, const uint8_t* rgba,
                  std::string& error, bool exclusive = false);

}  // namespace host::picture
