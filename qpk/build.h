// `qpk build`: a kit's folder packed into an archive again, each picture made into its QIM as
// IMGCONV makes it from a PCX picture, the entries packed as ArcMake packs them, the archive put
// in place whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qpk {

// The QIM entry made from a picture file (.png or .pcx) as `qpk build` makes it, with the wait
// and the transparency given; pictures that are not indexed are mapped to palette (256 colours of
// DAC values; null: none, which refuses them). False with the reason.
bool MakePicture(const std::string& path, uint8_t transparent, uint16_t wait,
                 const std::vector<uint8_t>* palette, bool dither, std::vector<uint8_t>& qim,
                 std::string& why);

// Builds the archive from the kit's list; with watch, builds again each time a file the list
// names (or the list) changes, until a signal ends it. Returns the exit code.
int BuildKit(const std::string& directory, const std::string& archivePath, bool force, bool watch);

}  // namespace qpk
