// `qpk build`: a kit's folder packed into an archive again, each picture made into its QIM as
// IMGCONV makes it from a PCX picture, the entries packed as ArcMake packs them, the archive put
// in place whole.
#pragma once

#include <string>

namespace qpk {

// Builds the archive from the kit's list; with watch, builds again each time a file the list
// names (or the list) changes, until a signal ends it. Returns the exit code.
int BuildKit(const std::string& directory, const std::string& archivePath, bool force, bool watch);

}  // namespace qpk
