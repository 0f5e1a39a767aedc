// `qpk check`: whether `cartoon` would load and play an archive through.
#pragma once

#include <string>
#include <vector>

#include "archive_scan.h"

namespace qpk {

// Every problem the show would meet in the archive, one line each, in the order the show meets
// them; none for an archive it plays through. The archive's bytes give the entries' data.
std::vector<std::string> CheckShow(const std::vector<uint8_t>& bytes, const ArchiveScan& scan);

}  // namespace qpk
