/*
 * Converts between 6-bit DAC palettes and the 8-bit colours of other programs. GplText widens the
 * components for a palette file, ReadGpl cuts them back to six bits, and NearestColours matches
 * 8-bit pixels against the widened palette. A palette is a flat run of bytes, three a colour.
 */
#include "colours.h"

#include <algorithm>
#include <array>
#include <sstream>

#include "base/vga.h"

namespace qpk {

std::string GplText(const std::vector<uint8_t>& dac, const std::string& name) {
  std::string text = "GIMP Palette\nName: " + name + "\nColumns: 16\n#\n";
  // Stops at the last whole colour; one or two bytes left over at the end are not written.
  for (size_t i = 0; i * 3 + 2 < dac.size(); ++i) {
    char line[64];
    const auto c = [&](size_t k) { return int{vga::DacTo8Bit(dac[i * 3 + k] & 63)}; };
    std::snprintf(line, sizeof line, "%3d %3d %3d\tIndex %zu\n", c(0), c(1), c(2), i);
    text += line;
  }
  return text;
}

bool ReadGpl(std::string_view text, std::vector<uint8_t>& dac, std::string& error) {
  std::istringstream in{std::string(text)};
  std::string line;
  if (!std::getline(in, line) || line.rfind("GIMP Palette", 0) != 0) {
    error = "it is no GIMP palette (its first line is not \"GIMP Palette\")";
    return false;
  }
  // Starts all black, so a file with 16 colours leaves indices 16 to 255 black.
  dac.assign(256 * 3, 0);
  size_t colours = 0;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#' || line.rfind("Name:", 0) == 0 ||
        line.rfind("Columns:", 0) == 0) {
      continue;
    }
    std::istringstream fields(line);
    int r = -1, g = -1, b = -1;
    fields >> r >> g >> b;
    // Fewer than three numbers make the read fail. What follows the third, such as the colour's
    // name, is not looked at.
    if (fields.fail() || r < 0 || r > 255 || g < 0 || g > 255 || b < 0 || b > 255) {
      error = "the line \"" + line + "\" gives no colour of three components from 0 to 255";
      return false;
    }
    // Tested before the write, since a 257th colour would land past the 768 bytes.
    if (colours == 256) {
      error = "it gives more than 256 colours";
      return false;
    }
    // Dropping the low two bits takes 0 to 255 onto 0 to 63: 130 gives 32.
    dac[colours * 3] = static_cast<uint8_t>(r >> 2);
    dac[colours * 3 + 1] = static_cast<uint8_t>(g >> 2);
    dac[colours * 3 + 2] = static_cast<uint8_t>(b >> 2);
    ++colours;
  }
  if (colours == 0) {
    error = "it gives no colour";
    return false;
  }
  return true;
}

std::vector<uint8_t> NearestColours(const std::vector<uint8_t>& rgba, int width,
                                    const std::vector<uint8_t>& dac, bool dither) {
  std::array<std::array<int, 3>, 256> shown{};
  for (size_t i = 0; i < 256; ++i) {
    for (size_t c = 0; c < 3; ++c) {
      shown[i][c] = i * 3 + c < dac.size() ? vga::DacTo8Bit(dac[i * 3 + c] & 63) : 0;
    }
  }
  // Bayer's 4 x 4 pattern: the shift of each place, from -15 to +15 in 8-bit steps.
  static constexpr int kBayer[4][4] = {
      {0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  const size_t pixels = rgba.size() / 4;
  std::vector<uint8_t> indices(pixels);
  for (size_t p = 0; p < pixels; ++p) {
    int shift = 0;
    if (dither) {
      const size_t x = p % static_cast<size_t>(width);
      const size_t y = p / static_cast<size_t>(width);
      shift = kBayer[y % 4][x % 4] * 2 - 15;
    }
    int colour[3];
    for (size_t c = 0; c < 3; ++c) colour[c] = std::clamp(rgba[p * 4 + c] + shift, 0, 255);
    int best = 0;
    // Above the largest distance there can be, 3 x 255 x 255 = 195,075, so colour 0 is taken at
    // first.
    int bestDistance = 1 << 30;
    for (int i = 0; i < 256; ++i) {
      int distance = 0;
      for (size_t c = 0; c < 3; ++c) {
        const int d = colour[c] - shown[static_cast<size_t>(i)][c];
        distance += d * d;
      }
      // Strictly less, so among equally near colours the lowest index wins, and stopping at
      // distance 0 cannot change the result.
      if (distance < bestDistance) {
        bestDistance = distance;
        best = i;
        if (distance == 0) break;
      }
    }
    indices[p] = static_cast<uint8_t>(best);
  }
  return indices;
}

}  // namespace qpk
