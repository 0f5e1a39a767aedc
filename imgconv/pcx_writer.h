// Writes 256-colour PCX pictures as PcxPicture::Load reads them and drawing programs open them:
// version 5, 8 bits a pixel, one plane, each line run-length encoded on its own and padded to an
// even length, the 256-colour palette after the body.
#pragma once

#include <cstdint>
#include <vector>

namespace imgconv {

// The file of a width x height picture (rows top first, one colour index a pixel) in the palette
// given as 768 bytes of 8-bit red, green and blue.
std::vector<uint8_t> EncodePcxFile(uint16_t width, uint16_t height, const uint8_t* pixels,
                                   const uint8_t* palette);

}  // namespace imgconv
