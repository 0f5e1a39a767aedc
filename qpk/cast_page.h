// CAST.md of a kit: what the show expects of every entry, made from the player's own tables (the
// cast, its figures' set-up, the show's loads) and from the show played over the archive.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "open_archive.h"
#include "show_watch.h"

namespace qpk {

// The table of the cast, one row a picture or figure in the order the show loads them: its
// entries, what it is, how it is loaded and set up, its waits, and the scenes that draw it, plain
// or mirrored, with the palette in the DAC meanwhile. The maker's walk-through holds the table
// of the show's own archive.
std::string CastTable(const std::map<std::string, EntryDraws>& draws);

// The whole page for the archive. draws is null where the show does not load the archive;
// problems then says why, and the page gives what the player's tables say alone.
std::string CastPage(const OpenArchive& archive, const std::map<std::string, EntryDraws>* draws,
                     const std::vector<std::string>& problems);

}  // namespace qpk
