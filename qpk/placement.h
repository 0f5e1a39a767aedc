// The part of `qpk check` that watches the player itself: the show played through in this process
// over the archive, with every draw that leaves the screen noted.
#pragma once

#include <string>
#include <vector>

namespace qpk {

// Plays the show over the archive at path, which must load (CheckShow finds no problem), and
// returns one line for each picture that the show draws partly outside the 320 x 200 screen, with
// the place, the scene and the frame of its first such draw, in the order of those draws. Starts
// a terminal machine after it.
std::vector<std::string> OffScreenDraws(const std::string& path);

}  // namespace qpk
