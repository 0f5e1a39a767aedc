// A QIM entry taken apart as the engine loads it, and turned into colours as the cartoon shows it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/image.h"

namespace qpk {

struct QimPicture {
  engine::QimHeader header;
  std::vector<uint8_t> palette;  // colorCount x 3 DAC components
  std::vector<uint8_t> pixels;   // width x height colour indices, rows top first
};

// Takes the entry's bytes apart; returns why the engine would refuse them as a damaged picture
// (the damaged-picture line's words), or an empty text when they hold what the header announces.
// The palette's components are not judged here: see PaletteComponentProblem.
std::string DecodeQim(const std::vector<uint8_t>& entry, QimPicture& picture);

// Red, green, blue and alpha of every pixel through the picture's own palette, each component
// widened from the DAC's 6 bits as the screen shows it. Indices past the palette are black. In a
// transparent picture every pixel of the key colour (the colour of its first pixel, as the engine
// draws it) has alpha 0.
std::vector<uint8_t> PictureRgba(const QimPicture& picture);

// Why IMGCONV could not have written these bytes (a QIM file of another layout than its own:
// another magic, colour count or reserved field, a transparency other than 0 or 1, a key colour
// other than the first pixel, a palette component above 63, a picture of no pixels or of more
// than 65535, bytes after the pixels); empty for a QIM that IMGCONV writes from a PCX picture.
// picture gets the decoded picture whenever the bytes decode.
std::string NotAsImgconvWrites(const std::vector<uint8_t>& entry, QimPicture& picture);

}  // namespace qpk
