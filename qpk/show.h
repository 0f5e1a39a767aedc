// What the show reads from its archive and what it does with the palettes, as `qpk check` needs
// it: the cast from the player's own list, the backgrounds, the snowflake and the fades from the
// player's program and scenes. The one place of this knowledge in qpk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qpk {

struct ShowLoad {
  std::string entry;
  std::string member;        // what the picture is in the show, for a line: "frame 3 of fsrun"
  bool withPalette = false;  // loaded with its palette (whose components must be DAC values)
  bool fillsScreen = false;  // the back buffer: at least 320 x 200 pixels
};
// Every picture the show loads, in the order it loads them; an entry loaded twice appears twice.
std::vector<ShowLoad> ShowLoads();

struct ShowFade {
  std::string from;    // the picture whose palette is faded (the back buffer's)
  std::string toward;  // the picture whose palette it moves toward
  std::string where;   // the scene, for a line
};
// The fades between two palettes, which need palettes of one size.
std::vector<ShowFade> ShowFades();

}  // namespace qpk
