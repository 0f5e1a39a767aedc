// The second look at a finished recording: its global colour table chosen and put in the order
// of the whole show. While the show plays, the table can only list colours as they first come,
// and once it is full every image of other colours needs a local table; an image's codes are as
// wide as the highest entry it writes, so colours that few images use, listed early, widen the
// codes of every later image. Once the show is over, which images show each colour is known: the
// table takes the colours that spare the most bytes (those of a fade that passes through another
// scene's colours, say, instead of colours one image shows), in the order of the number of images
// that show each, and each image's codes are numbered again for it, through the global table or
// a local one. An image keeps its LZW parse (the same strings in the same order), so this needs
// no dictionary search and costs a small part of the encoding.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace host::record {

// Writes into out the recording gif (as FrameEncoder writes it: a global table of 256 entries)
// with its global table chosen again and ordered by the number of images that show each entry,
// those that use it renumbered, and an image through the global table or a local table of its
// own, whichever is smaller; every image decodes to the same colours. Returns false, out
// unspecified, when gif is not such a recording or the result would not be smaller. Images are done
// on up to `threads` threads besides the caller's.
bool ReorderGlobalColors(std::span<const uint8_t> gif, std::vector<uint8_t>& out, unsigned threads);

}  // namespace host::record
