/*
 * Gives every entry a colour from its position in one fixed name list, paints the entries into an
 * encoded archive, and finds those colours again on a rendered screen. ShowEntries and
 * ShowScreen::Find both go through ShowColor, so a test can name an entry and learn where it was
 * drawn. The lists are built once, on first use, and their order determines the colours.
 */
#include "testsupport/show_archive.h"

#include <algorithm>
#include <stdexcept>

namespace testsupport {

const std::vector<ShowFigure>& ShowFigures() {
  static const std::vector<ShowFigure> figures = {
      {"fsrun_", 16}, {"fsst_", 5}, {"fssl_", 2}, {"rdfly_", 16}, {"rdsl_", 4}, {"tsst_", 19},
      {"tsbr_", 6},   {"ppw_", 11}, {"ppb_", 12}, {"ppst_", 6},   {"ppsl_", 6}, {"pppar_", 12},
      {"cmd_", 2},    {"bar_", 3},  {"cgr_", 9},  {"smk_", 3}};
  return figures;
}

const std::vector<std::string>& ShowEntryNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> list = {"back2.qim", "back1.qim", "shp.qim", "warntime.qim",
                                     "stapl.qim", "if.qim",    "hny.qim", "warnai.qim",
                                     "shics.qim", "flake.qim"};
    for (const auto& figure : ShowFigures()) {
      // Frame numbers start at 1, so "fsst_" with 5 frames adds "fsst_1.qim" to "fsst_5.qim".
      for (int n = 1; n <= figure.frames; ++n)
        list.push_back(figure.prefix + std::to_string(n) + ".qim");
    }
    return list;
  }();
  return names;
}

uint8_t ShowColor(const std::string& entryName) {
  const auto& names = ShowEntryNames();
  const auto it = std::find(names.begin(), names.end(), entryName);
  if (it == names.end()) throw std::invalid_argument("not an entry of the show: " + entryName);
  // The added 1 keeps 0 free for the key colour: "back2.qim" gets 1, "flake.qim" 10, "fsrun_1.qim"
  // 11 and the last, "smk_3.qim", 142, which still fits a byte.
  return static_cast<uint8_t>(it - names.begin() + 1);
}

std::vector<uint8_t> UniformPalette(uint8_t level) {
  return std::vector<uint8_t>(768, level);
}

namespace {

Qim Picture(uint16_t width, uint16_t height, uint8_t color, std::vector<uint8_t> palette) {
  Qim qim;
  qim.width = width;
  qim.height = height;
  qim.transparent = 1;
  qim.palette = std::move(palette);
  qim.pixels.assign(static_cast<size_t>(width) * height, color);
  // Overwrites the top-left pixel after the fill, so width and height must both be at least 1.
  qim.pixels[0] = kShowKeyColor;
  return qim;
}

}  // namespace

std::vector<ArchiveEntry> ShowEntries(const ShowOptions& options) {
  std::vector<ArchiveEntry> entries;
  for (const auto& name : ShowEntryNames()) {
    // Omission is tested before replacement, so a name in both is left out. Colours come from the
    // full list, so leaving entries out does not shift the others.
    if (options.omit.count(name) != 0) continue;
    Qim qim;
    if (const auto it = options.replace.find(name); it != options.replace.end()) {
      qim = it->second;
    } else if (name == "back2.qim" || name == "back1.qim") {
      qim = SolidQim(320, 200, ShowColor(name));
      if (name == "back2.qim") qim.palette = options.back2Palette;
    } else {
      std::vector<uint8_t> palette = GreyPalette();
      if (name == "shp.qim") palette = options.shpPalette;
      if (name == "shics.qim") palette = options.shicsPalette;
      qim = Picture(options.pictureWidth, options.pictureHeight, ShowColor(name), palette);
    }
    entries.push_back({name, EncodeQim(qim)});
  }
  return entries;
}

Bytes ShowArchive(const ShowOptions& options) {
  return EncodeArchive(ShowEntries(options));
}

// Copies the 64000 bytes, so the caller's buffer may change afterwards.
ShowScreen::ShowScreen(const uint8_t* graphics) : pixels_(graphics, graphics + 64000) {
  // Row by row in runs of one colour: a screen is mostly long runs of its background.
  for (int y = 0; y < 200; ++y) {
    const uint8_t* row = graphics + static_cast<size_t>(y) * 320;
    for (int x = 0; x < 320;) {
      const uint8_t color = row[x];
      int last = x;
      while (last + 1 < 320 && row[last + 1] == color) ++last;
      // An untouched box has left 320 and right -1, so the first run of a colour sets all four
      // edges.
      Box& box = boxes_[color];
      box.left = std::min(box.left, x);
      box.right = std::max(box.right, last);
      box.top = std::min(box.top, y);
      box.bottom = std::max(box.bottom, y);
      x = last + 1;
    }
  }
}

std::optional<Placement> ShowScreen::Find(uint8_t color) const {
  const Box& box = boxes_[color];
  if (box.right < 0) return std::nullopt;
  Placement placement{box.left, box.top, box.right - box.left + 1, box.bottom - box.top + 1, false};
  // With the default 6 x 5 picture at column 10, the lower rows still stretch the box over columns
  // 10 to 15. Drawn mirrored, the top row shows the colour at 10 but not at 15.
  placement.mirrored = At(box.left, box.top) == color && At(box.right, box.top) != color;
  return placement;
}

}  // namespace testsupport
