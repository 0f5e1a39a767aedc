// cartoon_text_still, run over a whole show: the text screen it saves is the player's own at
// "Loading... [OK]", in the VGA's cells of 9 x 16 dots at the screenshot's 1600 x 1200.
#include <gtest/gtest.h>

#include <string>

#include "testsupport/picture_reader.h"
#include "testsupport/process.h"
#include "testsupport/show_archive.h"

namespace cartoon {

namespace {

// A text cell of 9 x 16 dots is 20 x 48 pixels of the shot: 720 dots over 1600 columns, 400
// lines over 1200 rows.
constexpr int kCellWidth = 20;
constexpr int kCellHeight = 48;
constexpr uint32_t kGrey = 0xAAAAAA;

// Pixels of a cell that are not black, over its lines first to last (of 16).
int LitIn(const testsupport::RgbPicture& shot, int row, int column, int firstLine, int lastLine) {
  int lit = 0;
  for (int y = row * kCellHeight + firstLine * 3; y < row * kCellHeight + (lastLine + 1) * 3; ++y) {
    for (int x = column * kCellWidth; x < (column + 1) * kCellWidth; ++x) lit += shot.At(x, y) != 0;
  }
  return lit;
}

TEST(TextStill, SavesTheLoadedTextScreenWithItsCursorAfterTheOk) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "data.qpk", testsupport::ShowArchive());
  testsupport::RunOptions options;
  options.directory = dir.path();
  const auto run = testsupport::Run(CARTOON_TEXT_STILL, {"text.png"}, options);
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;

  testsupport::RgbPicture shot;
  ASSERT_TRUE(testsupport::ReadPng(dir / "text.png", shot));
  ASSERT_EQ(shot.width, 1600);
  ASSERT_EQ(shot.height, 1200);
  const std::string line = "Loading... [OK]";
  for (int column = 0; column < 80; ++column) {
    const bool letter = column < static_cast<int>(line.size()) && line[column] != ' ';
    EXPECT_EQ(LitIn(shot, 0, column, 0, 15) > 0, letter || column == 15) << column;
  }
  // The cursor: scan lines 13 and 14 of the cell after " [OK]", in the grey of attribute 07h.
  for (int x = 15 * kCellWidth; x < 16 * kCellWidth; ++x) {
    EXPECT_EQ(shot.At(x, 13 * 3), kGrey) << x;
    EXPECT_EQ(shot.At(x, 15 * 3 - 1), kGrey) << x;
    EXPECT_EQ(shot.At(x, 15 * 3), 0u) << x;
  }
  EXPECT_EQ(LitIn(shot, 0, 15, 0, 12), 0);
  for (int row = 1; row < 25; ++row) {
    for (int column = 0; column < 80; ++column) ASSERT_EQ(LitIn(shot, row, column, 0, 15), 0);
  }
}

}  // namespace

}  // namespace cartoon
