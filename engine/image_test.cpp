/*
 * Holds the picture draws, archive loading, screen copy, palette upload, video modes and error
 * routine to exact results. Draw tests build a small picture from character rows, draw it into a
 * target surrounded by guard bytes, and compare the block with hand-written rows or with a slow
 * per-pixel reference. Loading tests write an archive into a temporary directory and read it back
 * through the loaders. Failures end the process, so they run in a child whose exit code and stderr
 * are matched. BackBuffer and the draw handlers are shared by the whole process, so a test that
 * sets one has it cleared again before the next test.
 */
#include "engine/image.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "host/display.h"
#include "pc/pc.h"
#include "testsupport/files.h"
#include "testsupport/fixtures.h"
#include "testsupport/process.h"

namespace engine {

namespace {

using testsupport::Bytes;
using testsupport::Qim;

// A picture made from rows of characters, each character one pixel of that colour index.
std::unique_ptr<Image> Picture(const std::vector<std::string>& rows, bool transparent = false) {
  // The width comes from the first row alone, so rows must not be empty and every further row must
  // be at least as long, or the copy below reads past its end.
  const auto w = static_cast<uint16_t>(rows[0].size());
  const auto h = static_cast<uint16_t>(rows.size());
  auto image = Image::Create(w, h);
  // Create leaves the pixels unset; the row copies fill all w x h of them, row r starting at r x
  // w.
  for (size_t r = 0; r < rows.size(); ++r) std::memcpy(&image->pixels[r * w], rows[r].data(), w);
  image->transparent = transparent;
  return image;
}

// A target whose pixel block lies in the middle of a larger buffer, so that a write outside the
// block shows in the guard bytes around it.
class GuardedTarget {
 public:
  // Differs from the '.' fill and from the letters in the pictures drawn here; a stray write of
  // this same value would go unseen.
  static constexpr uint8_t kGuard = '#';
  // The buffer is three blocks long and the middle one becomes the pixels. For 6 x 4 that is 72
  // bytes: guard at 0 to 23, block at 24 to 47, guard at 48 to 71.
  GuardedTarget(uint16_t width, uint16_t height)
      : image_(Image::Create(width, height)), buffer_(3 * size_t{width} * height, kGuard) {
    // size can be read here because image_ is declared, and so constructed, before buffer_.
    block_ = buffer_.data() + image_->size;
    std::memset(block_, '.', image_->size);
    // The reset frees the pixels Create allocated and leaves the image's unique_ptr holding an
    // address inside buffer_, which it does not own.
    image_->pixels.reset(block_);
  }
  // Takes the borrowed address back before the members are destroyed. Otherwise the image would
  // call delete[] on the middle of the vector's memory.
  ~GuardedTarget() { (void)image_->pixels.release(); }
  Image& image() { return *image_; }
  // Cuts the block into one string per row, so that a failed comparison prints as a readable
  // picture. The length is passed explicitly because the pixels have no terminating zero and may
  // contain zeros.
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (uint16_t r = 0; r < image_->height; ++r) {
      rows.emplace_back(reinterpret_cast<const char*>(block_) + r * image_->width, image_->width);
    }
    return rows;
  }
  // Scans the whole buffer and skips only the middle block, from size up to but not including 2 x
  // size.
  bool GuardsIntact() const {
    for (size_t i = 0; i < buffer_.size(); ++i) {
      const bool inBlock = i >= image_->size && i < 2u * image_->size;
      if (!inBlock && buffer_[i] != kGuard) return false;
    }
    return true;
  }

 private:
  // Declared before buffer_ because the constructor sizes the buffer and places the block from
  // this image's dimensions.
  std::unique_ptr<Image> image_;
  std::vector<uint8_t> buffer_;
  // Points into buffer_, as the image's pixels do, so the vector must not be resized after
  // construction.
  uint8_t* block_ = nullptr;
};

// One row of the draw table: the picture, how and where it is drawn, and the target expected
// afterwards. A target cell still holding '.' was not written.
struct DrawCase {
  const char* what;
  std::vector<std::string> picture;
  bool transparent;
  bool mirrored;
  int16_t x, y;
  std::vector<std::string> expected;  // the 6 x 4 target after the draw
};

// The untouched 6 x 4 target, for cases in which no pixel may land.
const std::vector<std::string> kBlank = {"......", "......", "......", "......"};

// Each expected target was worked out by hand, so this table also guards against an error that the
// draws and ReferenceDraw might share.
TEST(ImageDraw, WritesThePixelsTheDrawRulesSelectAndNothingOutsideTheTarget) {
  const std::vector<std::string> pic = {"aab", "cda"};
  // Offsets run on through the block without regard to columns. With the picture at (4, 1) in a
  // target 6 wide, row 0 starts at 1 x 6 + 4 = 10, so "aab" fills 10, 11 and 12, and 12 is the
  // first cell of the next row. At (-1, 0) row 0 starts at -1 and loses its first pixel, while row
  // 1 starts at 5 and keeps all three.
  const std::vector<DrawCase> cases = {
      {"opaque plain copies every pixel, the key colour too",
       pic,
       false,
       false,
       1,
       1,
       {"......", ".aab..", ".cda..", "......"}},
      {"transparent plain skips the first pixel's colour",
       pic,
       true,
       false,
       1,
       1,
       {"......", "...b..", ".cd...", "......"}},
      {"opaque mirrored reverses each row",
       pic,
       false,
       true,
       1,
       1,
       {"......", ".baa..", ".adc..", "......"}},
      {"transparent mirrored reverses and skips",
       pic,
       true,
       true,
       1,
       1,
       {"......", ".b....", "..dc..", "......"}},
      {"mirrored covers the same columns as plain",
       {"abcdef"},
       false,
       true,
       0,
       3,
       {"......", "......", "......", "fedcba"}},
      {"one colour, transparent, draws nothing", {"zz", "zz"}, true, false, 2, 1, kBlank},
      {"a transparent 1 x 1 picture never draws", {"q"}, true, true, 0, 0, kBlank},
      {"crossing the right edge continues at the left of the next row",
       pic,
       false,
       false,
       4,
       1,
       {"......", "....aa", "b...cd", "a....."}},
      {"mirrored across the right edge lands in the same cells",
       pic,
       false,
       true,
       4,
       1,
       {"......", "....ba", "a...ad", "c....."}},
      {"crossing the right edge of the last row keeps only what lies inside",
       pic,
       false,
       false,
       5,
       3,
       {"......", "......", "......", ".....a"}},
      {"crossing the bottom edge drops the rows below",
       pic,
       false,
       false,
       2,
       3,
       {"......", "......", "......", "..aab."}},
      {"above the top drops the rows above",
       pic,
       false,
       true,
       0,
       -1,
       {"adc...", "......", "......", "......"}},
      {"left of the first column drops what lies before the block",
       pic,
       false,
       false,
       -1,
       0,
       {"ab...c", "da....", "......", "......"}},
      {"far outside writes nothing", pic, false, false, 0, 30, kBlank},
      {"far before the block writes nothing", pic, true, true, -300, -20, kBlank},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new target for each case, so that no pixels of an earlier draw are left in the comparison.
    GuardedTarget target(6, 4);
    auto image = Picture(c.picture, c.transparent);
    image->SetTarget(&target.image());
    image->SetPosition(c.x, c.y);
    // Calls the two draws directly and leaves the picture's own mirrored flag false; Draw, which
    // follows that flag, has a test of its own.
    if (c.mirrored) {
      image->DrawMirrored();
    } else {
      image->DrawPlain();
    }
    EXPECT_EQ(target.Rows(), c.expected);
    EXPECT_TRUE(target.GuardsIntact());
  }
}

// The pixel rule, one pixel at a time in row order: source (r, c) goes to offset
// (y + r) x TW + x + c, or + W - 1 - c when mirrored, kept only inside the target's block, the key
// colour (the first pixel's) skipped when transparent.
std::string ReferenceDraw(std::string target, int tw, const std::vector<std::string>& rows, int x,
                          int y, bool transparent, bool mirrored) {
  const int w = static_cast<int>(rows[0].size());
  const auto block = static_cast<int64_t>(target.size());
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    for (int c = 0; c < w; ++c) {
      const char p = rows[r][c];
      // Widened to 64 bits before the multiplication. Example, mirrored: a picture 3 wide at (4,
      // 1) in a target 6 wide puts source (1, 0) at 2 x 6 + 4 + 2 = 18, the first cell of row 3.
      const int64_t t = int64_t{y + r} * tw + x + (mirrored ? w - 1 - c : c);
      // The bounds test is on the offset in the block, not on the column, so a row that crosses
      // the right edge goes on in the next row. The key is compared by value, so every pixel of
      // that colour is skipped, not just the first.
      if (t >= 0 && t < block && !(transparent && p == rows[0][0])) target[t] = p;
    }
  }
  return target;
}

// Draws rows into a guarded tw x th target at (x, y) and compares every pixel with the rule.
void ExpectDrawFollowsTheRule(const std::vector<std::string>& rows, uint16_t tw, uint16_t th,
                              int16_t x, int16_t y, bool transparent, bool mirrored) {
  // A guarded target starts as all '.', which is why the reference starts from a string of the
  // same fill and length.
  GuardedTarget target(tw, th);
  const std::string expected =
      ReferenceDraw(std::string(size_t{tw} * th, '.'), tw, rows, x, y, transparent, mirrored);
  auto image = Picture(rows, transparent);
  image->SetTarget(&target.image());
  image->SetPosition(x, y);
  // Goes through Draw, so the flag's choice between the plain and the mirrored draw is covered
  // along with the pixels.
  image->mirrored = mirrored;
  image->Draw();
  std::string drawn;
  // Joins the rows back into one string in row order, the form ReferenceDraw returns.
  for (const auto& row : target.Rows()) drawn += row;
  EXPECT_EQ(drawn, expected);
  EXPECT_TRUE(target.GuardsIntact());
}

// Rows wider than a few pixels go through the drawing's fast word path; they must land exactly
// where the pixel rule puts them.
TEST(ImageDraw, WideRowsLandWhereThePixelRulePutsThem) {
  // A width of 21 gives two words of eight pixels and a remainder of five, so both the word path
  // and the leftover pixels are used.
  constexpr uint16_t kW = 21, kH = 3, kTW = 30, kTH = 6;
  std::vector<std::string> rows(kH, std::string(kW, '\0'));
  // A fixed seed gives the same picture on every run. The unsigned arithmetic below wraps modulo 2
  // to the power 32, which is well defined.
  uint32_t seed = 12345;
  for (auto& row : rows) {
    for (auto& p : row) {
      seed = seed * 1103515245u + 12345u;
      // Every byte value occurs, the key colour (the first pixel's) about every fourth pixel.
      p = static_cast<char>((seed >> 16) % 4 == 0 ? 0x80 : (seed >> 8) & 0xFF);
    }
  }
  // The key is whatever the first pixel holds, so it is set here to the value the loop repeats
  // often. Otherwise the transparent draws might skip hardly anything.
  rows[0][0] = static_cast<char>(0x80);
  // (9, 3) fits exactly, since 9 + 21 = 30 and 3 + 3 = 6. (20, 2) runs over the right edge, (-7,
  // 1) starts in the row above, and (5, -2) leaves only the last row inside. At (-15, 5) row 0
  // starts at 5 x 30 - 15 = 135 and is whole, while row 1 covers 165 to 185 and is cut at the
  // block's end, 180.
  const std::vector<std::pair<int16_t, int16_t>> positions = {{3, 1},  {0, 0},  {9, 3},  {20, 2},
                                                              {-7, 1}, {5, -2}, {-15, 5}};
  for (const bool transparent : {false, true}) {
    for (const bool mirrored : {false, true}) {
      for (const auto& [x, y] : positions) {
        SCOPED_TRACE(::testing::Message() << "transparent " << transparent << " mirrored "
                                          << mirrored << " at " << x << "," << y);
        ExpectDrawFollowsTheRule(rows, kTW, kTH, x, y, transparent, mirrored);
      }
    }
  }
}

// Random pictures of every width from 1 up (most not a multiple of the eight pixels of a word),
// few colours so that the key recurs in runs, targets narrower and wider than the picture, and
// positions inside, across every edge and wholly outside.
TEST(ImageDraw, RandomDrawsMatchThePixelRuleAtEveryEdge) {
  std::mt19937 random(20240229);
  // Both ends are included, and lo must not exceed hi.
  const auto between = [&](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(random);
  };
  for (int round = 0; round < 3000; ++round) {
    const auto w = static_cast<uint16_t>(between(1, 45));
    const auto h = static_cast<uint16_t>(between(1, 6));
    const auto tw = static_cast<uint16_t>(between(1, 60));
    const auto th = static_cast<uint16_t>(between(1, 8));
    // With a single colour every pixel is the key, so a transparent draw has to leave the target
    // untouched.
    const int colours = between(1, 4);
    std::vector<std::string> rows(h, std::string(w, 'a'));
    for (auto& row : rows) {
      for (auto& p : row) p = static_cast<char>('a' + between(0, colours - 1));
    }
    // The ranges reach a little beyond the picture's size on each side, so some draws miss the
    // target altogether. A picture wholly left of column 0 can still land in the block when y is
    // positive: its offsets then fall in an earlier row.
    const auto x = static_cast<int16_t>(between(-w - 3, tw + 3));
    const auto y = static_cast<int16_t>(between(-h - 1, th + 1));
    const bool transparent = between(0, 1) == 1;
    const bool mirrored = between(0, 1) == 1;
    SCOPED_TRACE(::testing::Message()
                 << "round " << round << ": " << w << " x " << h << " into " << tw << " x " << th
                 << " at " << x << "," << y << (transparent ? " transparent" : "")
                 << (mirrored ? " mirrored" : ""));
    ExpectDrawFollowsTheRule(rows, tw, th, x, y, transparent, mirrored);
    // Stops at the first round that fails; the trace above already gives what is needed to repeat
    // it, and thousands of further failures would bury it.
    if (HasFailure()) break;
  }
}

// Rows long enough for every chunk width of the draws (64-bit words, 16 and 32 pixels, two chunks
// a turn) and every remainder, drawn with each set of instructions the processor has; a wide
// target keeps most draws whole, where the rows go without a test.
TEST(ImageDraw, EveryBuildOfTheDrawsFollowsThePixelRuleOnLongRows) {
  std::mt19937 random(20261223);
  const auto between = [&](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(random);
  };
  for (const DrawInstructions instructions :
       {DrawInstructions::kBaseline, DrawInstructions::kAvx2}) {
    // DrawWith needs a processor that has the instructions, so a build that cannot run here is
    // skipped rather than failed.
    if (!ProcessorHas(instructions)) continue;
    for (int round = 0; round < 1500; ++round) {
      const auto w = static_cast<uint16_t>(between(1, 200));
      const auto h = static_cast<uint16_t>(between(1, 4));
      // At least w / 2 + 1, so the target may be narrower than the picture. This also keeps the
      // range for x below in order: its lower end is at most 0 and its upper end, tw - w / 2, at
      // least 1.
      const auto tw = static_cast<uint16_t>(between(w / 2 + 1, 260));
      const auto th = static_cast<uint16_t>(between(1, 6));
      std::vector<std::string> rows(h, std::string(w, 'a'));
      for (auto& row : rows) {
        for (auto& p : row) p = static_cast<char>('a' + between(0, 2));
      }
      // Keeps a good part of most pictures inside the columns: for w = 200 and tw = 260, x runs
      // from -50 to 160.
      const auto x = static_cast<int16_t>(between(-w / 4, tw - w / 2));
      const auto y = static_cast<int16_t>(between(-1, th));
      const bool transparent = between(0, 1) == 1;
      const bool mirrored = between(0, 1) == 1;
      SCOPED_TRACE(::testing::Message()
                   << "instructions " << static_cast<int>(instructions) << ", round " << round
                   << ": " << w << " x " << h << " into " << tw << " x " << th << " at " << x << ","
                   << y << (transparent ? " transparent" : "") << (mirrored ? " mirrored" : ""));
      GuardedTarget target(tw, th);
      const std::string expected =
          ReferenceDraw(std::string(size_t{tw} * th, '.'), tw, rows, x, y, transparent, mirrored);
      auto image = Picture(rows, transparent);
      image->SetTarget(&target.image());
      image->SetPosition(x, y);
      // The direction is passed as an argument and the picture's flag stays false, so the result
      // depends on the argument alone.
      DrawWith(instructions, *image, mirrored);
      std::string drawn;
      for (const auto& row : target.Rows()) drawn += row;
      EXPECT_EQ(drawn, expected);
      EXPECT_TRUE(target.GuardsIntact());
      // Leaves the whole test, not just this round's loop, so the next instruction set is not
      // tried after a failure.
      if (HasFailure()) return;
    }
  }
}

// The picture ends exactly at the right edge, 98 + 2 = 100, so its rows start at 198, 298 and 398.
// Stepping by the picture's own width instead would put the second row at 200.
TEST(ImageDraw, StepsTheTargetsWidthBetweenRows) {
  auto target = Image::Create(100, 5);
  std::memset(target->pixels.get(), 0, target->size);
  auto image = Picture({"ab", "cd", "ef"});
  image->SetTarget(target.get());
  image->SetPosition(98, 1);
  image->DrawPlain();
  const std::vector<std::pair<size_t, uint8_t>> expected = {{198, 'a'}, {199, 'b'}, {298, 'c'},
                                                            {299, 'd'}, {398, 'e'}, {399, 'f'}};
  for (const auto& [offset, color] : expected) EXPECT_EQ(target->pixels[offset], color) << offset;
  // All six letters are non-zero, so exactly 494 zeros are left only if nothing else was written.
  EXPECT_EQ(std::count(target->pixels.get(), target->pixels.get() + target->size, 0), 500 - 6);
}

// The picture is changed between draws to show that the key is not remembered. With "bbb" the key
// is 'b' and nothing is written, so ".bb" stays from the first draw; the old key 'a' would have
// given "bbb". With "cab" the key is 'c', and the other two pixels land as ".ab".
TEST(ImageDraw, TakesTheKeyColourFromTheFirstPixelAtEveryDraw) {
  GuardedTarget target(3, 1);
  auto image = Picture({"abb"}, true);
  image->SetTarget(&target.image());
  image->DrawPlain();
  EXPECT_EQ(target.Rows()[0], ".bb");
  image->pixels[0] = 'b';
  image->DrawPlain();
  EXPECT_EQ(target.Rows()[0], ".bb");
  image->pixels[0] = 'c';
  image->pixels[1] = 'a';
  image->DrawPlain();
  EXPECT_EQ(target.Rows()[0], ".ab");
}

// Hiding has to stop all three ways of drawing, including the direct calls that do not pass
// through Draw.
TEST(ImageDraw, HiddenPicturesDrawNothingUntilShown) {
  GuardedTarget target(2, 1);
  auto image = Picture({"xy"});
  image->SetTarget(&target.image());
  image->Hide();
  image->Draw();
  image->DrawPlain();
  image->DrawMirrored();
  EXPECT_EQ(target.Rows()[0], "..");
  image->Show();
  image->Draw();
  EXPECT_EQ(target.Rows()[0], "xy");
}

// Two unlike pixels are enough to tell the directions apart, and the opaque draw overwrites both
// cells each time, so no clearing is needed between draws.
TEST(ImageDraw, DrawFollowsTheMirroredFlagAndToggleMirrorTwiceRestoresIt) {
  GuardedTarget target(2, 1);
  auto image = Picture({"xy"});
  image->SetTarget(&target.image());
  image->ToggleMirror();
  image->Draw();
  EXPECT_EQ(target.Rows()[0], "yx");
  image->ToggleMirror();
  EXPECT_FALSE(image->mirrored);
  image->Draw();
  EXPECT_EQ(target.Rows()[0], "xy");
}

// Collects what Report hears. The pointers are not owned and are valid only while the reported
// pictures live, so each use starts by clearing the list.
std::vector<const Image*> reported;
void Report(const Image& image) {
  reported.push_back(&image);
}

// What counts is whether the rectangle fits, not whether pixels are lost. At (5, 0) the 2 x 2
// picture covers offsets 5, 6, 11 and 12, all within the 24 cells, yet it crosses the right edge
// and is reported. At (4, 2) it ends exactly at column 6 and row 4 and is not.
TEST(ImageDraw, TellsTheHandlerOfEveryVisibleDrawNotWhollyInsideItsTarget) {
  GuardedTarget target(6, 4);
  auto image = Picture({"ab", "cd"});
  image->SetTarget(&target.image());
  SetOutOfTargetHandler(Report);
  reported.clear();
  const std::vector<std::pair<std::pair<int16_t, int16_t>, bool>> positions = {
      {{0, 0}, false}, {{4, 2}, false}, {{5, 0}, true},   {{0, 3}, true},
      {{-1, 0}, true}, {{0, -1}, true}, {{-50, 90}, true}};
  for (const auto& [position, outside] : positions) {
    reported.clear();
    image->SetPosition(position.first, position.second);
    image->DrawMirrored();
    EXPECT_EQ(reported.size(), outside ? 1u : 0u) << position.first << "," << position.second;
  }
  reported.clear();
  // Hidden and placed across the corner: had it been visible, this draw would be reported.
  image->Hide();
  image->SetPosition(5, 3);
  image->DrawPlain();
  EXPECT_TRUE(reported.empty());
  // The handler outlives the test unless removed, and later tests draw outside their targets too.
  SetOutOfTargetHandler(nullptr);
  EXPECT_TRUE(target.GuardsIntact());
}

// Three reports are expected from five draws with pictures that could be drawn: the fourth is
// hidden and the fifth comes after the handler is removed. DrawMirrored reports true while the
// flag is still false, so the argument tells how the picture is drawn, not what its flag says.
TEST(ImageDraw, TellsTheDrawHandlerOfEveryVisibleDrawAndWhetherItIsMirrored) {
  GuardedTarget target(6, 4);
  auto image = Picture({"ab", "cd"});
  image->SetTarget(&target.image());
  std::vector<std::pair<const Image*, bool>> draws;
  SetDrawHandler([&draws](const Image& drawn, bool mirrored) {
    draws.push_back({&drawn, mirrored});
  });
  image->DrawPlain();
  image->DrawMirrored();
  image->ToggleMirror();
  image->Draw();
  image->Hide();
  image->Draw();
  // The handler holds a reference to the local vector, so it must be gone before the vector is.
  SetDrawHandler(nullptr);
  image->Show();
  image->Draw();
  const std::vector<std::pair<const Image*, bool>> expected = {
      {image.get(), false}, {image.get(), true}, {image.get(), true}};
  EXPECT_EQ(draws, expected);
  EXPECT_TRUE(target.GuardsIntact());
}

// The last pixel is 199 x 320 + 319 = 63999 and (5, 1) is offset 325. The points (-1, 0) and (0,
// 200) give -1 and 64000, one step outside at either end, and must be dropped.
TEST(ScreenImage, PutPixelWritesAtRowTimes320PlusColumnAndNothingOutsideTheScreen) {
  auto screen = ScreenImage::Create();
  std::memset(screen->pixels.get(), 0, screen->size);
  screen->PutPixel(0, 0, 1);
  screen->PutPixel(319, 199, 2);
  screen->PutPixel(5, 1, 3);
  screen->PutPixel(-1, 0, 4);
  screen->PutPixel(0, 200, 5);
  EXPECT_EQ(screen->pixels[0], 1);
  EXPECT_EQ(screen->pixels[63999], 2);
  EXPECT_EQ(screen->pixels[325], 3);
  EXPECT_EQ(std::count(screen->pixels.get(), screen->pixels.get() + 64000, 0), 64000 - 3);
}

// ------------------------------------------------------------------------------------------------
// Loading from archives.

class ImageLoad : public ::testing::Test {
 protected:
  // The screens are locals of the tests and are already destroyed here. Without the reset,
  // pictures made by a later test would take a dangling pointer as their target.
  void TearDown() override { BackBuffer = nullptr; }
  // Uses one fixed path in the test's own directory, so a test works with one archive of this kind
  // at a time.
  std::string Archive(const std::vector<testsupport::ArchiveEntry>& entries) {
    const std::string path = dir_ / "data.qpk";
    testsupport::WriteFile(path, testsupport::EncodeArchive(entries));
    return path;
  }
  // The six pixels differ, so a shifted or shortened read shows, and the delay and transparency
  // are not the defaults of an Image.
  static Qim Striped() {
    Qim qim;
    qim.width = 3;
    qim.height = 2;
    qim.delay = 7;
    qim.transparent = 1;
    qim.palette = testsupport::GreyPalette();
    qim.pixels = {5, 6, 7, 8, 9, 10};
    return qim;
  }
  testsupport::TempDir dir_;
};

// The wanted entry is not the first, so the lookup has to go past another one. The name is kept as
// "warntime.", the first nine characters of the entry's.
TEST_F(ImageLoad, LoadAndLoadWithPaletteGiveTheSamePictureAndOnlyTheLatterAPalette) {
  const Qim qim = Striped();
  const std::string path = Archive({{"other.qim", Bytes(40, 1)}, {"warntime.qim", EncodeQim(qim)}});
  auto screen = ScreenImage::Create();
  // Must be set before the loads, because a picture takes its target when it is constructed.
  BackBuffer = screen.get();
  auto plain = Image::Load(path, "warntime.qim");
  auto colored = Image::LoadWithPalette(path, "warntime.qim");
  for (const Image* image : {plain.get(), colored.get()}) {
    EXPECT_EQ(image->width, 3);
    EXPECT_EQ(image->height, 2);
    EXPECT_EQ(image->size, 6);
    EXPECT_EQ(image->delay, 7);
    EXPECT_TRUE(image->transparent);
    EXPECT_TRUE(image->visible);
    EXPECT_FALSE(image->mirrored);
    EXPECT_EQ(image->GetX(), 0);
    EXPECT_EQ(image->GetY(), 0);
    EXPECT_EQ(image->name, "warntime.");
    EXPECT_EQ(image->target, screen.get());
    EXPECT_EQ(std::vector<uint8_t>(image->pixels.get(), image->pixels.get() + 6), qim.pixels);
  }
  EXPECT_EQ(plain->palette, nullptr);
  ASSERT_NE(colored->palette, nullptr);
  EXPECT_EQ(colored->palette->count, 256);
  EXPECT_EQ(
      std::vector<uint8_t>(colored->palette->colors.get(), colored->palette->colors.get() + 768),
      qim.palette);
}

// Six palette bytes make two colours. The last pixel is checked with and without the palette, to
// show that the pixels are found for a palette that is not 256 colours long, even when it is
// skipped. No BackBuffer is set here, so the target stays null.
TEST_F(ImageLoad, ReadsPalettesOfAnySizeAndLooksUpLongNamesByTheirFirstTwelve) {
  Qim qim = Striped();
  qim.palette = {1, 2, 3, 4, 5, 6};
  const std::string path = Archive({{"abcdefghijkl", EncodeQim(qim)}});
  auto plain = Image::Load(path, "abcdefghijklmnop");
  auto colored = Image::LoadWithPalette(path, "abcdefghijklm");
  EXPECT_EQ(plain->target, nullptr);
  EXPECT_EQ(plain->name, "abcdefghi");
  EXPECT_EQ(plain->pixels[5], 10);
  EXPECT_EQ(colored->pixels[5], 10);
  ASSERT_EQ(colored->palette->count, 2);
  EXPECT_EQ(colored->palette->colors[5], 6);
}

// Run inside the child of an exit test. EXPECT_EXIT matches the child's stderr only, so console
// output is sent there before the terminal starts.
void AsTerminalChild() {
  testsupport::ConsoleToStderr();
  pc::StartTerminal();
}

TEST_F(ImageLoad, EndsWithCode65NamingTheEntryWhenItDoesNotHoldWhatItsHeaderAnnounces) {
  const Bytes good = EncodeQim(Striped());
  // Announces w x h pixels but stores only 16, so that an impossible size can be given without the
  // data for it.
  auto header = [](uint16_t w, uint16_t h) {
    Qim qim;
    qim.width = w;
    qim.height = h;
    qim.pixels.assign(16, 1);
    return EncodeQim(qim);
  };
  // 256 x 256 is 65536, one more than the 16-bit size can hold. The other cases cut a good entry
  // inside its header, right after it, one byte before its end, and 700 bytes into what follows
  // the header, which is less than the 768-byte palette alone.
  const std::vector<std::pair<Bytes, std::string>> cases = {
      {header(256, 256), "256 x 256 pixels are more than a picture holds"},
      {Bytes(good.begin(), good.begin() + 10), "shorter than its 16-byte header"},
      {Bytes(good.begin(), good.begin() + 16), "the entry ends before"},
      {Bytes(good.begin(), good.end() - 1), "the entry ends before"},
      {Bytes(good.begin(), good.begin() + 16 + 700), "the entry ends before"},
  };
  for (const auto& [bytes, what] : cases) {
    SCOPED_TRACE(what);
    // A good entry follows the damaged one, so the archive has more bytes to give; the loader has
    // to go by the entry's own length and not by whether a read succeeds.
    const std::string path = Archive({{"bad.qim", bytes}, {"next.qim", good}});
    const std::string line = "Damaged picture bad.qim: " + what;
    EXPECT_EXIT((AsTerminalChild(), Image::Load(path, "bad.qim")), ::testing::ExitedWithCode(65),
                ::testing::HasSubstr(line));
    EXPECT_EXIT((AsTerminalChild(), Image::LoadWithPalette(path, "bad.qim")),
                ::testing::ExitedWithCode(65), ::testing::HasSubstr(line));
  }
}

// On the emulated PC without a window a key wait that no scripted key ends gives up with 124: the
// damaged-picture line waits for a key, as the archive's errors do, and a key lets it end with 65.
TEST_F(ImageLoad, WaitsForAKeyAfterTheDamagedPictureLine) {
  const Bytes good = EncodeQim(Striped());
  const std::string path = Archive({{"bad.qim", Bytes(good.begin(), good.end() - 1)}});
  for (const auto& [keys, exitCode] :
       std::vector<std::pair<std::string, int>>{{"", 124}, {"2:x", 65}}) {
    EXPECT_EXIT(
        {
          testsupport::ConsoleToStderr();
          pc::EmulatedPcOptions options;
          options.keys = keys;
          pc::StartEmulatedPc(options);
          Image::Load(path, "bad.qim");
        },
        ::testing::ExitedWithCode(exitCode), ::testing::HasSubstr("Damaged picture bad.qim"))
        << keys;
  }
}

TEST_F(ImageLoad, EndsWithCode65WhenTheFileEndsInsideTheEntry) {
  Bytes archive = testsupport::EncodeArchive({{"cut.qim", EncodeQim(Striped())}});
  // Each cut is smaller than the entry, which is 16 + 768 + 6 = 790 bytes.
  for (const size_t missing : {1, 3, 500}) {
    const std::string path = dir_ / "cut.qpk";
    testsupport::WriteFile(path, Bytes(archive.begin(), archive.end() - missing));
    EXPECT_EXIT((AsTerminalChild(), Image::Load(path, "cut.qim")), ::testing::ExitedWithCode(65),
                ::testing::HasSubstr("cut.qim"));
    EXPECT_EXIT((AsTerminalChild(), Image::LoadWithPalette(path, "cut.qim")),
                ::testing::ExitedWithCode(65), ::testing::HasSubstr("cut.qim"));
  }
}

// Only a fade target must hold DAC values: a fade toward a component above 63 could never end.
// Every picture loads its palette as stored; the DAC keeps the low 6 bits of what reaches it.
TEST_F(ImageLoad, LoadsPaletteComponentsAboveTheDacs63AndOnlyAFadeTargetIsRefusedForThem) {
  Qim qim = testsupport::SolidQim(320, 200, 4);
  qim.palette.assign(768, 63);
  const Bytes whitest = EncodeQim(qim);
  // Component 767 is 255 x 3 + 2, the last of colour 255, and 64 is the smallest value a DAC
  // component cannot hold.
  qim.palette[767] = 64;
  const Bytes above = EncodeQim(qim);
  // Put back to 63 so that the third picture has a single component out of range: index 4 is 1 x 3
  // + 1, in colour 1.
  qim.palette[767] = 63;
  qim.palette[4] = 255;
  const Bytes wrapped = EncodeQim(qim);
  const std::string path =
      Archive({{"white.qim", whitest}, {"above.qim", above}, {"wrapped.qim", wrapped}});
  // The DAC values follow from keeping the low 6 bits: 64 becomes 0 and 255 becomes 63.
  const struct {
    std::string entry;
    size_t at;
    uint8_t stored, inDac;
    std::string line;
  } cases[] = {
      {"above.qim", 767, 64, 0,
       "Damaged picture above.qim: colour 255 has a component of 64, above the DAC's 63"},
      {"wrapped.qim", 4, 255, 63, "Damaged picture wrapped.qim: colour 1 has a component of 255"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    const auto image = Image::LoadWithPalette(path, c.entry);
    EXPECT_EQ(image->palette->colors[c.at], c.stored);
    // The same entry has to load as a screen too, which is why these pictures are a full 320 x
    // 200.
    EXPECT_EQ(ScreenImage::LoadWithPalette(path, c.entry)->palette->colors[c.at], c.stored);
    EXPECT_EQ(Image::Load(path, c.entry)->pixels[63999], 4);
    pc::StartTerminal();
    UploadPalette(image->palette->colors.get(), 0, 256);
    EXPECT_EQ(pc::Dac()[c.at], c.inDac);
    // The picture is loaded again inside the child; loading must succeed there, and only the fade
    // check may end it.
    EXPECT_EXIT(
        (AsTerminalChild(), CheckFadeTarget(*Image::LoadWithPalette(path, c.entry), c.entry)),
        ::testing::ExitedWithCode(65), ::testing::HasSubstr(c.line));
  }
  const auto white = Image::LoadWithPalette(path, "white.qim");
  // Returning at all is the proof here: a refusal would end the test process.
  CheckFadeTarget(*white, "white.qim");
  EXPECT_EQ(white->palette->colors[767], 63);
}

// A zero in either dimension makes the size 0, so even a height of 65535 passes the size limit.
// There is no pixel to take a key colour from or to copy, and both directions must leave the
// screen as it was.
TEST_F(ImageLoad, LoadsAPictureOfWidthOrHeightZeroThatDrawsNothing) {
  auto screen = ScreenImage::Create();
  std::memset(screen->pixels.get(), 9, 64000);
  BackBuffer = screen.get();
  for (const auto& [width, height] :
       std::vector<std::pair<uint16_t, uint16_t>>{{0, 5}, {5, 0}, {0, 0}, {0, 65535}}) {
    Qim qim;
    qim.width = width;
    qim.height = height;
    qim.transparent = 0;
    qim.palette = testsupport::GreyPalette();
    const std::string path = Archive({{"none.qim", EncodeQim(qim)}});
    for (const bool withPalette : {false, true}) {
      auto image =
          withPalette ? Image::LoadWithPalette(path, "none.qim") : Image::Load(path, "none.qim");
      EXPECT_EQ(image->width, width);
      EXPECT_EQ(image->height, height);
      EXPECT_EQ(image->size, 0);
      image->SetPosition(10, 10);
      image->Draw();
      image->ToggleMirror();
      image->Draw();
    }
  }
  EXPECT_TRUE(std::all_of(screen->pixels.get(), screen->pixels.get() + 64000,
                          [](uint8_t p) { return p == 9; }));
}

// 320 x 199 is 63680 pixels, less than the 64000 that Present copies. A picture of exactly 64000
// is accepted.
TEST_F(ImageLoad, RefusesAScreenPictureSmallerThanTheScreen) {
  const std::string path = Archive({{"small.qim", EncodeQim(testsupport::SolidQim(320, 199, 4))},
                                    {"back2.qim", EncodeQim(testsupport::SolidQim(320, 200, 4))}});
  EXPECT_EXIT((AsTerminalChild(), ScreenImage::LoadWithPalette(path, "small.qim")),
              ::testing::ExitedWithCode(65),
              ::testing::HasSubstr(
                  "Damaged picture small.qim: 320 x 199 pixels cannot fill the 320 x 200 screen"));
  auto screen = ScreenImage::LoadWithPalette(path, "back2.qim");
  EXPECT_EQ(screen->size, 64000);
  EXPECT_EQ(screen->pixels[63999], 4);
  EXPECT_EQ(screen->palette->count, 256);
}

// ------------------------------------------------------------------------------------------------
// The adapter: the copy to the screen, the DAC, the video modes and the error routine.

TEST_F(ImageLoad, PresentCopiesTheFirst64000PixelsToTheGraphicsMemory) {
  // 204 rows are 65280 pixels, still within the 16-bit size but 1280 more than the screen takes.
  Qim qim = testsupport::SolidQim(320, 204, 0);
  // The row number is added so that rows do not repeat soon. With i x 7 alone each row would be
  // 2240, or 192 modulo 256, above the last, and every fourth row would be the same.
  for (size_t i = 0; i < qim.pixels.size(); ++i)
    qim.pixels[i] = static_cast<uint8_t>(i * 7 + i / 320);
  auto screen = ScreenImage::LoadWithPalette(Archive({{"tall.qim", EncodeQim(qim)}}), "tall.qim");
  pc::StartTerminal();
  // Cleared first, so that the comparison cannot succeed on what was in the memory before.
  std::memset(pc::GraphicsMemory(), 0, pc::kGraphicsMemorySize);
  screen->Present();
  EXPECT_EQ(std::memcmp(pc::GraphicsMemory(), qim.pixels.data(), 64000), 0);
}

TEST(Adapter, UploadPaletteWritesColoursIntoTheDacFromTheFirstIndexOn) {
  pc::StartTerminal();
  const std::vector<uint8_t> grey = testsupport::GreyPalette();
  UploadPalette(grey.data(), 0, 256);
  EXPECT_EQ(std::vector<uint8_t>(pc::Dac(), pc::Dac() + 768), grey);
  const uint8_t two[] = {1, 2, 3, 4, 5, 6};
  // Colour 250 starts at component 750, so two colours fill 750 to 755. Components 749 and 756 are
  // checked below to show that the neighbours keep their grey.
  UploadPalette(two, 250, 2);
  EXPECT_EQ(std::vector<uint8_t>(pc::Dac() + 750, pc::Dac() + 756),
            std::vector<uint8_t>(std::begin(two), std::end(two)));
  EXPECT_EQ(pc::Dac()[749], grey[749]);
  EXPECT_EQ(pc::Dac()[756], grey[756]);
}

TEST(Adapter, SetGraphicsModeSwitchesTo13hUnlessToldToKeepTheMode) {
  pc::StartTerminal();
  // Starts from a known mode, so that the call with true can be seen to leave it alone.
  SetTextMode();
  SetGraphicsMode(true);
  EXPECT_EQ(pc::VideoMode(), pc::kTextMode);
  SetGraphicsMode(false);
  EXPECT_EQ(pc::VideoMode(), pc::kGraphicsMode);
  SetTextMode();
  EXPECT_EQ(pc::VideoMode(), pc::kTextMode);
}

// Code 1 names both pictures, 2 to 4 only the first, and 5 to 12 none. Codes without a message
// must still end the program with their own number and print nothing, which the exact match on the
// whole output proves.
TEST(EngineErrorTest, WritesTheMessageOfItsCodeAsOneLineAndEndsWithThatCode) {
  auto a = Image::Create(1, 1);
  auto b = Image::Create(1, 1);
  a->name = "warntime.";
  b->name = "back2.qim";
  const std::vector<std::pair<uint8_t, std::string>> cases = {
      {1, "Can't draw image warntime. on image back2.qim\n"},
      {2, "Can't move image warntime. cos it will be out of range\n"},
      {3, "Unable to create an image with odd width - warntime.\n"},
      {4, "Not enough memory to create image warntime.\n"},
      {5, "Can't load image from QIM file cos there is no file with this name\n"},
      {6, "Can't change one palette to another because both palettes has a different sizes\n"},
      {7, "There is no font description file with this name\n"},
      {8, "Wrong width of font chars\n"},
      {9, "Wrong height of font chars\n"},
      {10, "Can't get so long image\n"},
      {11, "Can't get so high image\n"},
      {12, "Font char number is wrong\n"},
      {0, ""},
      {13, ""},
      {255, ""},
  };
  for (const auto& [code, line] : cases) {
    EXPECT_EXIT((AsTerminalChild(), EngineError(code, a.get(), b.get())),
                ::testing::ExitedWithCode(code), ::testing::Eq(line))
        << int{code};
  }
}

// On the emulated PC without a window, a key wait that no scripted key can end gives up with
// code 124: that shows the routine waits, and a scripted key lets it end with its own code.
TEST(EngineErrorTest, WaitsForAKeyBeforeItEnds) {
  // Uses code 13, which has no message and names no picture, so null is passed for both and the
  // output must be empty when a key ends the wait.
  const auto run = [](const std::string& keys) {
    testsupport::ConsoleToStderr();
    pc::EmulatedPcOptions options;
    options.keys = keys;
    pc::StartEmulatedPc(options);
    EngineError(13, nullptr, nullptr);
  };
  EXPECT_EXIT(run(""), ::testing::ExitedWithCode(124), ::testing::_);
  EXPECT_EXIT(run("5:x"), ::testing::ExitedWithCode(13), ::testing::Eq(""));
}

// In the child's last moments the screen tells whether the routine left graphics mode and wrote
// its message after the switch, which clears the screen.
void ReportTheScreenAtExit() {
  const host::ScreenState screen = pc::Screen();
  std::string row;
  // The low byte of a text cell is the character and the high byte its colours, so only the low
  // byte is kept.
  for (int column = 0; column < 80; ++column) row += static_cast<char>(screen.text[column] & 0xFF);
  // Trailing blanks are cut. On a blank row find_last_not_of returns npos, and adding 1 wraps it
  // to 0, which gives an empty string.
  std::fprintf(stderr, "mode %d, first row \"%s\"\n", screen.mode,
               row.substr(0, row.find_last_not_of(' ') + 1).c_str());
}

TEST(EngineErrorTest, SwitchesToTextModeBeforeItWritesTheMessage) {
  // "Playing" is written while still in graphics mode. The message can stand alone on the first
  // row only if the switch cleared the screen before it was written; a message written earlier
  // would have been cleared away with the rest. The report runs as an exit handler because
  // EngineError does not return.
  EXPECT_EXIT(
      {
        std::fflush(stdout);
        pc::EmulatedPcOptions options;
        options.keys = "5:x";
        options.echoToStdout = false;
        pc::StartEmulatedPc(options);
        SetGraphicsMode(false);
        pc::ConsoleWriteLine("Playing");
        std::atexit(ReportTheScreenAtExit);
        EngineError(8, nullptr, nullptr);
      },
      ::testing::ExitedWithCode(8),
      ::testing::Eq("mode 3, first row \"Wrong width of font chars\"\n"));
}

}  // namespace

}  // namespace engine
