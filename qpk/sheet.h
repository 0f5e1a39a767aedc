// `qpk sheet`: every picture of an archive on one labelled sheet.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "picture.h"

namespace qpk {

struct SheetPicture {
  std::string label;  // shown under the picture
  const QimPicture* picture = nullptr;
};

struct Sheet {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // 3 bytes a pixel, rows top first
  std::string refused;       // why no sheet is laid out: it would be too tall; else empty
};

// The most pixels a sheet has on a side, so that any archive's sheet is a PNG that viewers open
// and that fits in memory.
constexpr int kSheetSideMax = 16384;

// Lays the pictures out in rows, in their order, each at twice its size with crisp pixels (one
// that would be wider or taller than a row's width scaled down to fit it) and its label under it
// in the PC's 8 x 8 font; the key colour of a transparent picture lets the sheet
// show through. Pictures whose rows would be taller than kSheetSideMax are refused.
Sheet MakeSheet(const std::vector<SheetPicture>& pictures);

}  // namespace qpk
