// `qpk replace`: a new archive with one entry's data changed, every other byte as it was.
#pragma once

#include <string>

#include "open_archive.h"

namespace qpk {

// Replaces the data of the entry a reader finds under name with the file's bytes, or, for a QIM
// picture replaced by a .png or .pcx, with the QIM made of it (the entry's wait and transparency
// kept, colours mapped to the entry's own palette). The entry keeps its place and its header
// but for its size; the archive's total follows when it was the file's length. Put in place
// whole or not at all. Returns the exit code.
int ReplaceEntry(const OpenArchive& archive, const std::string& name, const std::string& file);

}  // namespace qpk
