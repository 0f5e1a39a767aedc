// `qpk check`: whether `cartoon` would load and play an archive through.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "open_archive.h"
#include "show_watch.h"

namespace qpk {

// Every problem the show would meet in the archive, one line each, in the order the show meets
// them; none for an archive it plays through. The scan needs only the entries a reader finds.
std::vector<std::string> CheckShow(const OpenArchive& archive);

// What the show plays but a maker would not expect, one line each: a picture whose own palette
// (the one a drawing program shows) is not the one in the DAC where the show first draws it, a
// background that does not fill the screen, an entry the show does not read whose name is as
// long as an archive keeps (cut, perhaps, from a longer one). draws is the show watched over the
// archive.
std::vector<std::string> ShowWarnings(const OpenArchive& archive,
                                      const std::map<std::string, EntryDraws>& draws);

}  // namespace qpk
