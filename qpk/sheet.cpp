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

struct Cell {
  int x = 0;
  int y = 0;
  int width = 0;  // of the cell: the wider of the picture and its label
};

void Fill(Sheet& sheet, int x, int y, const uint8_t* colour) {
  uint8_t* at = sheet.rgb.data() + (static_cast<size_t>(y) * sheet.width + x) * 3;
  at[0] = colour[0];
  at[1] = colour[1];
  at[2] = colour[2];
}

void DrawPicture(Sheet& sheet, int left, int top, const QimPicture& picture) {
  const std::vector<uint8_t> rgba = PictureRgba(picture);
  const int w = picture.header.width;
  const int h = picture.header.height;
  for (int py = 0; py < h; ++py) {
    for (int px = 0; px < w; ++px) {
      const uint8_t* colour = rgba.data() + (static_cast<size_t>(py) * w + px) * 4;
      if (colour[3] == 0) continue;
      for (int dy = 0; dy < kScale; ++dy) {
        for (int dx = 0; dx < kScale; ++dx) {
          Fill(sheet, left + px * kScale + dx, top + py * kScale + dy, colour);
        }
      }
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
    const int cellWidth = std::max(picture.header.width * kScale, labelWidth);
    const int cellHeight = picture.header.height * kScale + 2 + kGlyphSize;
    if (x > kGap && x + cellWidth > kRowLimit) {
      x = kGap;
      y += rowHeight + kGap;
      rowHeight = 0;
    }
    cells[i] = {x, y, cellWidth};
    x += cellWidth + kGap;
    rowHeight = std::max(rowHeight, cellHeight);
    width = std::max(width, x);
  }

  Sheet sheet;
  sheet.width = width;
  sheet.height = y + rowHeight + kGap;
  sheet.rgb.resize(static_cast<size_t>(sheet.width) * sheet.height * 3);
  for (int py = 0; py < sheet.height; ++py) {
    for (int px = 0; px < sheet.width; ++px) Fill(sheet, px, py, kBackground);
  }
  for (size_t i = 0; i < pictures.size(); ++i) {
    const QimPicture& picture = *pictures[i].picture;
    DrawPicture(sheet, cells[i].x, cells[i].y, picture);
    DrawLabel(sheet, cells[i].x, cells[i].y + picture.header.height * kScale + 2,
              pictures[i].label);
  }
  return sheet;
}

}  // namespace qpk
