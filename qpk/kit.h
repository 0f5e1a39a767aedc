// `qpk kit`: an archive taken apart into a folder that a maker edits and `qpk build` packs again.
#pragma once

#include <string>

#include "open_archive.h"

namespace qpk {

// The file names of a kit's folder.
inline constexpr const char* kKitList = "entries.lst";
inline constexpr const char* kKitPalette = "show.gpl";
inline constexpr const char* kKitCast = "CAST.md";
inline constexpr const char* kKitImgconvList = "imgconv.lst";
inline constexpr const char* kKitArcmakeList = "arcmake.lst";

// Makes the folder (refusing one that holds anything, unless force) and writes into it every
// entry (pictures as indexed PNG, with pcx also as PCX with the lists for IMGCONV L and ArcMake
// L), the list, the show's palette and CAST.md. Returns the exit code.
int MakeKit(const OpenArchive& archive, const std::string& directory, bool pcx, bool force);

}  // namespace qpk
