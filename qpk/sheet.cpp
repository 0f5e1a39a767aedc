#include "sheet.h"

#include <algorithm>

#include "base/font.h"

namespace qpk {

namespace {

constexpr int kScale = 2;        // each picture pixel as 2 x 2 sheet pixels
constexpr int kGap = 8;          // around every cell
constexpr int kGlyphSize = 8;    // the PC's font: 8 x 8 pixels a character
constexpr int kRowLimit = 1280;  // rows wrap before this width, unless one cell is wider
constexpr uint8_t kBackground[3] = {40, 40, 48};
constexpr uint8_t kLabelColour[3] = {230, 230, 230};

// The widest or tallest a picture is drawn: a row's width, within its gaps.
constexpr int kDrawnMax = kRowLimit - 2 * kGap;

struct Cell {
  int x = 0;
  int y = 0;
  int width = 0;  // of the cell: the wider of the picture and its label
  int drawnWidth = 0;
  int drawnHeight = 0;
};

// The picture's size on the sheet: twice its own, or scaled down to fit kDrawnMax, keeping its
// shape as far as whole pixels allow.
void DrawnSize(const QimPicture& picture, Cell& cell) {
  const int64_t w = picture.header.width;
  const int64_t h = picture.header.height;
  if (w * kScale <= kDrawnMax && h * kScale <= kDrawnMax) {
    cell.drawnWidth = static_cast<int>(w * kScale);
    cell.drawnHeight = static_cast<int>(h * kScale);
    return;
  }
  const int64_t longer = std::max(w, h);
  cell.drawnWidth = static_cast<int>(std::max<int64_t>(1, w * kDrawnMax / longer));
  cell.drawnHeight = static_cast<int>(std::max<int64_t>(1, h * kDrawnMax / longer));
}

void Fill(Sheet& sheet, int x, int y, const uint8_t* colour) {
  uint8_t* at = sheet.rgb.data() + (static_cast<size_t>(y) * sheet.width + x) * 3;
  at[0] = colour[0];
  at[1] = colour[1];
  at[2] = colour[2];
}

// Each sheet pixel of the cell takes the picture pixel under it.
void DrawPicture(Sheet& sheet, const Cell& cell, const QimPicture& picture) {
  const int64_t w = picture.header.width;
  const int64_t h = picture.header.height;
  if (w == 0 || h == 0) return;
  const std::vector<uint8_t> rgba = PictureRgba(picture);
  for (int y = 0; y < cell.drawnHeight; ++y) {
    const int64_t py = y * h / cell.drawnHeight;
    for (int x = 0; x < cell.drawnWidth; ++x) {
      const int64_t px = x * w / cell.drawnWidth;
      const uint8_t* colour = rgba.data() + static_cast<size_t>(py * w + px) * 4;
      if (colour[3] != 0) Fill(sheet, cell.x + x, cell.y + y, colour);
    }
  }
}

void DrawLabel(Sheet& sheet, int left, int top, const std::string& label) {
  for (size_t i = 0; i < label.size(); ++i) {
    const uint8_t* glyph = vga::Glyph8x8(static_cast<uint8_t>(label[i]));
    const int x0 = left + static_cast<int>(i) * kGlyphSize;
    for (int row = 0; row < kGlyphSize; ++row) {
      for (int column = 0; column < kGlyphSize; ++column) {
        // The most significant bit of a glyph row is its leftmost pixel.
        if ((glyph[row] & (0x80 >> column)) != 0) Fill(sheet, x0 + column, top + row, kLabelColour);
      }
    }
  }
}

}  // namespace

Sheet MakeSheet(const std::vector<SheetPicture>& pictures) {
  std::vector<Cell> cells(pictures.size());
  int x = kGap;
  int y = kGap;
  int rowHeight = 0;
  int width = kGap;
  for (size_t i = 0; i < pictures.size(); ++i) {
    const QimPicture& picture = *pictures[i].picture;
    const int labelWidth = static_cast<int>(pictures[i].label.size()) * kGlyphSize;
    Cell& cell = cells[i];
    DrawnSize(picture, cell);
    const int cellWidth = std::max(cell.drawnWidth, labelWidth);
    const int cellHeight = cell.drawnHeight + 2 + kGlyphSize;
    if (x > kGap && x + cellWidth > kRowLimit) {
      x = kGap;
      y += rowHeight + kGap;
      rowHeight = 0;
    }
    // Past the bound the sheet is refused; laying out more would only risk overflow.
    if (y > kSheetSideMax) break;
    cell.x = x;
    cell.y = y;
    cell.width = cellWidth;
    x += cellWidth + kGap;
    rowHeight = std::max(rowHeight, cellHeight);
    width = std::max(width, x);
  }

  Sheet sheet;
  sheet.width = width;
  sheet.height = y + rowHeight + kGap;
  if (sheet.height > kSheetSideMax || sheet.width > kSheetSideMax) {
    sheet.refused = "its " + std::to_string(pictures.size()) + " pictures need " +
                    std::to_string(sheet.width) + " x " + std::to_string(sheet.height) +
                    " pixels, above the " + std::to_string(kSheetSideMax) + " a side a sheet has";
    return sheet;
  }
  sheet.rgb.resize(static_cast<size_t>(sheet.width) * sheet.height * 3);
  for (int py = 0; py < sheet.height; ++py) {
    for (int px = 0; px < sheet.width; ++px) Fill(sheet, px, py, kBackground);
  }
  for (size_t i = 0; i < pictures.size(); ++i) {
    const QimPicture& picture = *pictures[i].picture;
    DrawPicture(sheet, cells[i], picture);
    DrawLabel(sheet, cells[i].x, cells[i].y + cells[i].drawnHeight + 2, pictures[i].label);
  }
  return sheet;
}

}  // namespace qpk
