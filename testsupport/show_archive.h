// Complete archives for the player's tests: every entry the show reads, each picture painted in a
// colour of its own so that a test can find it on the screen, and a reader of such screens.
//
// Every figure frame and single picture is a small rectangle of its entry's colour whose top-left
// pixel is the key colour and whose transparency is on: drawn plain, the rectangle lacks its
// top-left corner; drawn mirrored, its top-right one. The two backgrounds fill the screen.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "testsupport/files.h"

namespace testsupport {

struct ShowFigure {
  std::string prefix;
  uint16_t frames;
};
// The show's 16 figures in load order, with their frame counts.
const std::vector<ShowFigure>& ShowFigures();
// The 142 entries: "back2.qim", "back1.qim", "shp.qim", the six message pictures, "flake.qim",
// then the 132 frames in load order.
const std::vector<std::string>& ShowEntryNames();
// The colour an entry's picture is painted in (1 to 142).
uint8_t ShowColor(const std::string& entryName);
// The colour of every picture's top-left pixel.
constexpr uint8_t kShowKeyColor = 0;

// A 256-colour palette with every component at level.
std::vector<uint8_t> UniformPalette(uint8_t level);

struct ShowOptions {
  // Palettes of the pictures whose palettes the show uses; the others get GreyPalette.
  std::vector<uint8_t> back2Palette = UniformPalette(62);
  std::vector<uint8_t> shpPalette = UniformPalette(60);
  std::vector<uint8_t> shicsPalette = UniformPalette(2);
  uint16_t pictureWidth = 6;  // every figure frame and single picture but the backgrounds
  uint16_t pictureHeight = 5;
  std::map<std::string, Qim> replace;  // pictures used instead of the standard ones
  std::set<std::string> omit;          // entries left out of the archive
};

std::vector<ArchiveEntry> ShowEntries(const ShowOptions& options = {});
Bytes ShowArchive(const ShowOptions& options = {});

// Where a picture of the show stands on a screen of 320 x 200 pixels.
struct Placement {
  int x = 0;  // left column
  int y = 0;  // top row
  int width = 0;
  int height = 0;
  bool mirrored = false;
  bool operator==(const Placement&) const = default;
};

// The bounding boxes of every colour on one screen, found in one pass.
class ShowScreen {
 public:
  explicit ShowScreen(const uint8_t* graphics);
  // The picture painted in color, or nothing when no pixel of that colour shows. The mirror
  // flag is read from the missing corner; a picture with both top corners covered counts as
  // plain.
  std::optional<Placement> Find(uint8_t color) const;
  std::optional<Placement> Find(const std::string& entryName) const {
    return Find(ShowColor(entryName));
  }
  uint8_t At(int x, int y) const { return pixels_[static_cast<size_t>(y) * 320 + x]; }

 private:
  struct Box {
    int left = 320, top = 200, right = -1, bottom = -1;
  };
  std::vector<uint8_t> pixels_;
  std::array<Box, 256> boxes_;
};

}  // namespace testsupport
