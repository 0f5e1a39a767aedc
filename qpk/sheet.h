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
};

// Lays the pictures out in rows, in their order, each at twice its size with crisp pixels and its
// label under it in the PC's 8 x 8 font; the key colour of a transparent picture lets the sheet
// show through.
Sheet MakeSheet(const std::vector<SheetPicture>& pictures);

}  // namespace qpk
