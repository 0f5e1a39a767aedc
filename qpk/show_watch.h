// The show played through over an archive and watched at every draw: for each picture, the scenes
// that draw it, whether plain or mirrored, where, and which palette is in the DAC meanwhile. What
// the kit's CAST.md, `qpk png`, `qpk animate` and the warnings of `qpk check` tell of the show.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "cartoon/scene.h"

namespace qpk {

// A palette in the DAC while the show draws: a picture's (the back buffer's, or a fade's target
// once the fade has reached it), or one on the way between them.
struct DacPalette {
  std::string picture;  // the picture whose palette the DAC holds; empty while a fade runs
  std::vector<uint8_t> colors;
  bool operator==(const DacPalette&) const = default;
};

// The draws of one picture in one scene.
struct SceneDraws {
  cartoon::Scene scene = cartoon::Scene::kOpening;
  uint32_t draws = 0;
  bool plain = false;
  bool mirrored = false;
  int minX = 0, maxX = 0, minY = 0, maxY = 0;  // the places of its top-left corner
  std::vector<std::string> palettes;  // DacPalette::picture of its draws, in their order, once each
};

struct EntryDraws {
  std::vector<SceneDraws> scenes;  // in the order of the scenes
  // Where and how it is drawn first: with mirrored, the first draw of each way.
  int firstX = 0, firstY = 0;
  bool firstMirrored = false;
  int firstMirroredX = 0, firstMirroredY = 0;
  bool drawnPlain = false, drawnMirrored = false;
  bool plainFirst = true;  // the first draw is plain
  // The palette in the DAC at its first draw that no fade is changing (the first draw's
  // palette when every draw comes in a fade): the colours the show shows it in.
  DacPalette shownIn;
};

// Plays the show over the archive at path, which must load (CheckShow finds no problem), and
// gives the draws of each entry drawn. Starts a terminal machine after it.
std::map<std::string, EntryDraws> WatchShow(const std::string& path);

// "back2.qim's", or "a fade" while the palette is on its way.
std::string PaletteName(const std::string& picture);

}  // namespace qpk
