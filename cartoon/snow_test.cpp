/*
 * Checks the stepping and drawing of Snow by setting flake records and the countdown directly,
 * running SnowStep or SnowDraw, then reading back the records or the screen pixels. The fixture
 * writes a one-picture archive, installs a screen as the global back buffer and seeds the global
 * random generator, so results repeat from run to run. Tests that call SnowDraw after other
 * drawing clear the screen first, since pixels stay until overwritten.
 */
#include "cartoon/snow.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "common/random.h"
#include "engine/image.h"
#include "testsupport/files.h"
#include "testsupport/fixtures.h"
#include "testsupport/process.h"

namespace cartoon {

namespace {

using testsupport::Qim;

// Differs from both the cleared 0 and the small flakes' 255, so counting one colour tells which
// kind of flake was drawn.
constexpr uint8_t kFlakeColor = 77;
// Width and height differ so that swapping them in the drawing limits would change a result:
// column 317 is rejected with width 3 but would pass with 2.
constexpr int kFlakeWidth = 3;
constexpr int kFlakeHeight = 2;

// A snow unit over a cleared 320 x 200 back buffer, with an archive holding only the flake
// picture, an opaque 3 x 2 block.
class SnowTest : public ::testing::Test {
 protected:
  // The archive must be on disk and the back buffer installed before SnowInit, which loads the
  // picture from the one and ties it to the other.
  void SetUp() override {
    Qim flake = testsupport::SolidQim(kFlakeWidth, kFlakeHeight, kFlakeColor);
    testsupport::WriteFile(dir_ / "data.qpk", testsupport::EncodeArchive(
                                                  {{"flake.qim", testsupport::EncodeQim(flake)}}));
    screen_ = engine::ScreenImage::Create();
    engine::BackBuffer = screen_.get();
    ClearScreen();
    common::SetRandSeed(12345);
    snow_ = Snow::Create();
    snow_->SnowInit();
  }
  // The snow goes first because its picture draws into the back buffer; the global pointer is
  // cleared before the screen is freed so that it never dangles.
  void TearDown() override {
    snow_.reset();
    engine::BackBuffer = nullptr;
    screen_.reset();
  }

  void ClearScreen() { std::fill_n(screen_->pixels.get(), 64000, uint8_t{0}); }
  // No range check: callers keep x in 0 to 319 and y in 0 to 199. The last pixel, (319, 199), is
  // index 199 * 320 + 319 = 63999.
  uint8_t At(int x, int y) const { return screen_->pixels[static_cast<size_t>(y) * 320 + x]; }
  int CountPixels(uint8_t color) const {
    return static_cast<int>(
        std::count(screen_->pixels.get(), screen_->pixels.get() + 64000, color));
  }
  static void Place(Flake& flake, int x, int y) {
    flake = {static_cast<int16_t>(x), static_cast<int16_t>(y), 1, 1};
  }
  // Fetched anew on every call, because SnowInit replaces the memory blocks and a kept pointer
  // would go stale.
  Flake* Small() { return snow_->SmallFlakes.get(); }
  Flake* Big() { return snow_->BigFlakes.get(); }

  testsupport::TempWorkDir dir_;
  std::unique_ptr<engine::ScreenImage> screen_;
  std::unique_ptr<Snow> snow_;
};

// Needs no fixture: Create neither loads a picture nor takes memory.
TEST(SnowStartUp, BigFlakeCountdownStartsAtFifteen) {
  EXPECT_EQ(Snow::Create()->BigFlakeCountdown, 15);
}

// SetUp has already run SnowInit once, so this is a second start after SnowDone. The countdown is
// set to 3 because a reset to 15 would then show.
TEST_F(SnowTest, SnowInitFreesEveryRecordAndKeepsTheCountdown) {
  snow_->SnowDone();
  snow_->BigFlakeCountdown = 3;
  snow_->SnowInit();
  EXPECT_EQ(snow_->BigFlakeCountdown, 3);
  for (int i = 0; i < Snow::kSmallFlakeCount; ++i)
    EXPECT_EQ(Small()[i].active | Small()[i].shown, 0);
  for (int i = 0; i < Snow::kBigFlakeCount; ++i) EXPECT_EQ(Big()[i].active | Big()[i].shown, 0);
}

TEST_F(SnowTest, FirstStepStartsSmallRecordsOneToSixAboveTheScreenAndNoBigFlake) {
  snow_->SnowStep();
  for (int i = 0; i < Snow::kSmallFlakeCount; ++i) {
    const Flake& flake = Small()[i];
    ASSERT_EQ(flake.active, i < 6 ? 1 : 0) << "record " << i + 1;
    EXPECT_EQ(flake.shown, flake.active) << "record " << i + 1;
    if (i < 6) {
      // A start row is a draw of 0 to 59 less 70, hence -70 to -11.
      EXPECT_GE(flake.y, -70);
      EXPECT_LE(flake.y, -11);
      EXPECT_GE(flake.x, 0);
      EXPECT_LE(flake.x, 319);
    }
  }
  for (int i = 0; i < Snow::kBigFlakeCount; ++i) EXPECT_EQ(Big()[i].active, 0);
  EXPECT_EQ(snow_->BigFlakeCountdown, 14);
}

// Worked from the seed 0xC0FFEE by the generator's step (seed * 134775813 + 1, the number drawn is
// the seed's high bits scaled to n): the first four draws give Random(60) = 57, Random(320) = 104,
// Random(60) = 45, Random(320) = 188, so record 1 starts at row 57 - 70 = -13, column 104, and
// record 2 at row -25, column 188; a start is row then column. The free records 7 on are moved as
// well, so in the second step records 1 to 6 fall and drift and 7 to 12 start.
TEST_F(SnowTest, StartsAndMovesFlakesByTheWorkedValuesOfAFixedSeed) {
  struct Expected {
    int record;  // counted from 1
    int16_t x, y;
  };
  // Record 7 drew 1 for its fall and 0 for its drift: row 0 + 1 + 1 = 2, column 0 + 2 - 0 = 2.
  const std::vector<Expected> afterFirstStep = {
      {1, 104, -13}, {2, 188, -25}, {3, 2, -33}, {4, 117, -28},
      {5, 202, -47}, {6, 69, -40},  {7, 2, 2},  // free: moved from (0, 0) by a fall and a drift
  };
  // Record 7 goes from (2, 2) to (314, -57) because a start overwrites the coordinates a free
  // record has gathered.
  const std::vector<Expected> afterSecondStep = {
      {1, 103, -10},  {2, 189, -21},  {3, 3, -29},  {4, 116, -27}, {5, 203, -43},
      {6, 70, -37},   {7, 314, -57},  {8, 28, -54}, {9, 110, -37}, {10, 95, -25},
      {11, 296, -23}, {12, 268, -57}, {13, 1, 3},
  };
  const uint32_t seed = 0xC0FFEE;
  common::SetRandSeed(seed);
  // The seed is not set again between the steps; the second continues from where the first left
  // the generator.
  for (const auto& expected : {afterFirstStep, afterSecondStep}) {
    snow_->SnowStep();
    for (const Expected& e : expected) {
      const Flake& flake = Small()[e.record - 1];
      EXPECT_EQ(flake.x, e.x) << "record " << e.record;
      EXPECT_EQ(flake.y, e.y) << "record " << e.record;
    }
  }

  // Each step draws two numbers for each of the 1034 records: 6 starts of a row and a column,
  // 1028 moves of a fall and a drift.
  const uint32_t seedAfter = common::RandSeed();
  constexpr int kDrawsInTwoSteps = 2 * 2 * (Snow::kSmallFlakeCount + Snow::kBigFlakeCount);
  common::SetRandSeed(seed);
  // Stopping one draw short and then making the last pins the count exactly at 2 * 2 * 1034 =
  // 4136. The range passed does not matter, only the seed's advance.
  for (int i = 0; i < kDrawsInTwoSteps - 1; ++i) common::Random(1);
  EXPECT_NE(common::RandSeed(), seedAfter);
  common::Random(1);
  EXPECT_EQ(common::RandSeed(), seedAfter);
}

// In the second case three starts of the six go unused; the budget is local to a step, so they are
// not carried over.
TEST_F(SnowTest, StartsFlakesInTheSixLowestFreeRecordsAndLosesTheRestOfTheBudget) {
  struct Case {
    std::vector<int> free;     // records left free, counted from 0
    std::vector<int> started;  // of them, those that get a flake
  };
  const std::vector<Case> cases = {
      {{3, 7, 8, 9, 20, 30, 40, 1023}, {3, 7, 8, 9, 20, 30}},
      {{10, 500, 1023}, {10, 500, 1023}},
  };
  for (const Case& c : cases) {
    // From row 0 a step reaches row 4 at most, so no placed flake retires and only the listed
    // records are free.
    for (int i = 0; i < Snow::kSmallFlakeCount; ++i) Place(Small()[i], 100, 0);
    for (int i : c.free) Small()[i] = {0, 0, 0, 0};
    snow_->SnowStep();
    for (int i : c.free) {
      const bool started = std::count(c.started.begin(), c.started.end(), i) != 0;
      EXPECT_EQ(Small()[i].active, started ? 1 : 0) << "record " << i;
      if (started) {
        EXPECT_LT(Small()[i].y, -10) << "record " << i;
      }
    }
  }
}

TEST_F(SnowTest, RetiresAFlakeWhoseRowPasses199AndDoesNotDrawIt) {
  // Falls of 1 to 4 from rows 196 to 199 land on both sides of the limit.
  for (int i = 0; i < Snow::kSmallFlakeCount; ++i) Place(Small()[i], i % 320, 196 + i % 4);
  snow_->SnowStep();
  int kept = 0, retired = 0;
  for (int i = 0; i < Snow::kSmallFlakeCount; ++i) {
    const Flake& flake = Small()[i];
    EXPECT_EQ(flake.active, flake.y <= 199 ? 1 : 0) << "row " << flake.y;
    EXPECT_EQ(flake.shown, flake.active);
    // Counting rows 199 and 200 separately proves that the seed really produced flakes on both
    // sides of the limit.
    kept += flake.y == 199 && flake.active == 1;
    retired += flake.y == 200 && flake.active == 0;
  }
  EXPECT_GT(kept, 0);
  EXPECT_GT(retired, 0);
  // Only the flakes still in use show; the six new ones stand above the screen.
  snow_->SnowDraw(*screen_);
  int shown = 0;
  for (int i = 0; i < Snow::kSmallFlakeCount; ++i) {
    const Flake& flake = Small()[i];
    if (flake.active == 1 && flake.y >= 0 && flake.x >= 0 && flake.x < 320) {
      EXPECT_EQ(At(flake.x, flake.y), Snow::kSmallFlakeColor);
      ++shown;
    }
  }
  EXPECT_GT(CountPixels(Snow::kSmallFlakeColor), 0);
  // Flakes may share a pixel, so the pixel count can be lower than the number of flakes shown.
  EXPECT_LE(CountPixels(Snow::kSmallFlakeColor), shown);
}

TEST_F(SnowTest, FlakesDriftedBeyondTheSidesKeepFallingUnseenUntilRetired) {
  for (int i = 0; i < Snow::kSmallFlakeCount; ++i) Place(Small()[i], 100, 0);
  Place(Small()[0], -10, 150);
  Place(Small()[1], 400, 150);
  // A fall is at least one row, so row 150 passes 199 within 50 steps; 60 is just a bound. Drift
  // is at most 2 columns a step, so staying outside from column -10 depends on the seed set in
  // SetUp.
  for (int step = 0; step < 60 && Small()[0].active + Small()[1].active > 0; ++step) {
    const int16_t rowBefore = Small()[0].y;
    snow_->SnowStep();
    EXPECT_GT(Small()[0].y, rowBefore);
    ClearScreen();
    snow_->SnowDraw(*screen_);
    for (int i = 0; i < 2; ++i) {
      const Flake& flake = Small()[i];
      if (flake.active == 1) {
        EXPECT_TRUE(flake.x < 0 || flake.x >= 320) << flake.x;
        // Clamping picks the nearest edge pixel, where a flake drawn despite its column might
        // show. The other flakes, from column 100, cannot drift to an edge this soon.
        EXPECT_NE(At(std::clamp<int>(flake.x, 0, 319), std::clamp<int>(flake.y, 0, 199)),
                  Snow::kSmallFlakeColor);
      }
    }
  }
  EXPECT_EQ(Small()[0].active, 0);
  EXPECT_EQ(Small()[1].active, 0);
}

TEST_F(SnowTest, DrawsSmallFlakesOnlyOnTheScreenAndBigFlakesOnlyWhollyAboveRow198) {
  struct Case {
    bool big;
    int x, y;
    bool drawn;
  };
  const int w = kFlakeWidth, h = kFlakeHeight;
  // The big flake's limits are strict: 316 + 3 = 319 is below 320 and 196 + 2 = 198 is below 199,
  // while 317 or 197 fails. The 32767 cases would pass if the sums wrapped to negative in 16 bits.
  const std::vector<Case> cases = {
      {false, 0, 0, true},     {false, 319, 199, true},        {false, -1, 0, false},
      {false, 320, 0, false},  {false, 0, -1, false},          {false, 0, 200, false},
      {true, 0, 0, true},      {true, 319 - w, 198 - h, true}, {true, -1, 0, false},
      {true, 0, -1, false},    {true, 320 - w, 0, false},      {true, 0, 199 - h, false},
      {true, 32767, 0, false}, {true, 0, 32767, false},
  };
  for (const Case& c : cases) {
    for (int i = 0; i < Snow::kSmallFlakeCount; ++i) Small()[i] = {0, 0, 0, 0};
    for (int i = 0; i < Snow::kBigFlakeCount; ++i) Big()[i] = {0, 0, 0, 0};
    Place(c.big ? Big()[0] : Small()[0], c.x, c.y);
    ClearScreen();
    snow_->SnowDraw(*screen_);
    const uint8_t color = c.big ? kFlakeColor : Snow::kSmallFlakeColor;
    const int expected = c.drawn ? (c.big ? w * h : 1) : 0;
    EXPECT_EQ(CountPixels(color), expected)
        << (c.big ? "big" : "small") << " at " << c.x << ", " << c.y;
    // Guarded because the coordinates of an undrawn case may lie outside the buffer.
    if (c.drawn) {
      EXPECT_EQ(At(c.x, c.y), color);
    }
  }
}

TEST_F(SnowTest, StartsTheFirstBigFlakeInTheSixteenthStepInTheLowestRecord) {
  for (int step = 1; step <= 15; ++step) snow_->SnowStep();
  for (int i = 0; i < Snow::kBigFlakeCount; ++i) ASSERT_EQ(Big()[i].active, 0);
  EXPECT_EQ(snow_->BigFlakeCountdown, 0);
  snow_->SnowStep();
  EXPECT_EQ(Big()[0].active, 1);
  for (int i = 1; i < Snow::kBigFlakeCount; ++i) EXPECT_EQ(Big()[i].active, 0);
  // The start sets the countdown to 15, which keeps the later free records from starting too, and
  // the end of the same step takes it to 14.
  EXPECT_EQ(snow_->BigFlakeCountdown, 14);
}

// The countdown is refilled only when a free record takes a flake, and it is not lowered below 0,
// so a due flake waits for the first record to come free.
TEST_F(SnowTest, WaitsWithTheCountdownAtZeroWhileEveryBigRecordIsInUse) {
  for (int i = 0; i < Snow::kBigFlakeCount; ++i) Place(Big()[i], 100, 0);
  snow_->BigFlakeCountdown = 0;
  snow_->SnowStep();
  EXPECT_EQ(snow_->BigFlakeCountdown, 0);
  Big()[4] = {0, 0, 0, 0};
  snow_->SnowStep();
  EXPECT_EQ(Big()[4].active, 1);
  EXPECT_LT(Big()[4].y, -10);
  EXPECT_EQ(snow_->BigFlakeCountdown, 14);
}

}  // namespace

}  // namespace cartoon
