// The console on the emulated PC's screen: the text screen and the line read, copied to standard
// output, and the teletype that draws glyphs in mode 13h.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "base/font_testing.h"
#include "host/display.h"
#include "pc/pc.h"
#include "pc_testing.h"

namespace {

using font_testing::GlyphCell;
using pc_testing::kNoon;
using pc_testing::StartHeadless;

// The characters of a text row, without the attributes.
std::string TextRow(int row) {
  const uint16_t* text = pc::Screen().text;
  std::string line;
  for (int column = 0; column < 80; ++column) {
    line.push_back(static_cast<char>(text[row * 80 + column] & 0xFF));
  }
  return line;
}

std::string Padded(const std::string& text) {
  return text + std::string(80 - text.size(), ' ');
}

TEST(Console, CopiesItsTextAndTheLineReadToStandardOutput) {
  StartHeadless("0:x,0:enter", kNoon, true);
  testing::internal::CaptureStdout();
  pc::ConsoleWrite("Loading...");
  pc::ConsoleWrite(" [OK]");
  EXPECT_EQ(pc::ConsoleReadLine(), "x");
  pc::ConsoleWriteLine("QHeap - Не удалось");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Loading... [OK]x\nQHeap - Не удалось\n");
  EXPECT_EQ(TextRow(0), Padded("Loading... [OK]x"));
  // The screen holds code page 866: Н is 8Dh, е A5h.
  EXPECT_EQ(TextRow(1), Padded("QHeap - \x8D\xA5 \xE3\xA4\xA0\xAB\xAE\xE1\xEC"));
  const host::ScreenState screen = pc::Screen();
  EXPECT_EQ(screen.cursorRow, 2);
  EXPECT_EQ(screen.cursorColumn, 0);
}

TEST(Console, ReadLineLetsBackspaceRemoveTheLastCharacterAndIgnoresOtherKeys) {
  StartHeadless("0:backspace,0:a,0:b,0:backspace,0:esc,0:c,0:enter,0:z");
  pc::ConsoleWrite(">");
  EXPECT_EQ(pc::ConsoleReadLine(), "ac");
  EXPECT_EQ(TextRow(0), Padded(">ac"));
  EXPECT_EQ(pc::ReadKey() & 0xFF, 'z');  // the line read stops at Enter
}

TEST(Console, TextWrapsAtTheEndOfARowAndScrollsAtTheBottom) {
  StartHeadless();
  pc::ConsoleWrite(std::string(80, 'a') + "b");
  EXPECT_EQ(TextRow(0), std::string(80, 'a'));
  EXPECT_EQ(TextRow(1), Padded("b"));
  pc::ConsoleWrite("\r");
  for (int i = 1; i <= 24; ++i) pc::ConsoleWriteLine("line " + std::to_string(i));
  // 25 lines were started: the first scrolled away, a blank bottom row took the cursor.
  EXPECT_EQ(TextRow(0), Padded("line 1"));
  EXPECT_EQ(TextRow(23), Padded("line 24"));
  EXPECT_EQ(TextRow(24), Padded(""));
  EXPECT_EQ(pc::Screen().text[24 * 80] >> 8, 7);
  EXPECT_EQ(pc::Screen().cursorRow, 24);
}

// The 8 x 8 cell at a teletype column of row 0 in mode 13h, as "#" for colour 7 and "." for 0.
std::string GraphicsCell(int column) {
  std::string cell;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      const uint8_t pixel = pc::GraphicsMemory()[y * 320 + column * 8 + x];
      cell.push_back(pixel == 7 ? '#' : pixel == 0 ? '.' : '?');
    }
  }
  return cell;
}

TEST(Teletype, DrawsGlyphsInModeThirteenAtTheCursorAndBackspaceRubsThemOut) {
  StartHeadless("0:M,0:backspace,0:enter");
  pc::SetVideoMode(pc::kGraphicsMode);
  std::fill(pc::GraphicsMemory(), pc::GraphicsMemory() + pc::kGraphicsMemorySize, uint8_t{99});
  pc::ConsoleWrite("A");
  EXPECT_EQ(GraphicsCell(0), GlyphCell('A'));
  EXPECT_NE(GlyphCell('A'), std::string(64, '.'));
  EXPECT_EQ(GraphicsCell(1), std::string(64, '?'));
  EXPECT_EQ(pc::ConsoleReadLine(), "");
  EXPECT_EQ(GraphicsCell(1), std::string(64, '.'));
  EXPECT_EQ(GraphicsCell(0), GlyphCell('A'));
  const host::ScreenState screen = pc::Screen();
  EXPECT_EQ(screen.cursorRow, 1);
  EXPECT_EQ(screen.cursorColumn, 0);
}

TEST(Teletype, WrapsAtFortyColumnsInModeThirteen) {
  StartHeadless();
  pc::SetVideoMode(pc::kGraphicsMode);
  pc::ConsoleWrite(std::string(41, 'W'));
  const host::ScreenState screen = pc::Screen();
  EXPECT_EQ(screen.cursorRow, 1);
  EXPECT_EQ(screen.cursorColumn, 1);
}

}  // namespace
