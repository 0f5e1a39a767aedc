// The show's own data.qpk, as the build makes it from draw.py's pictures with our IMGCONV and
// ArcMake: the entries the show reads, their pictures and palettes, and the whole show played in
// this process to see that every picture stays inside the screen wherever the script puts it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "cartoon/cast.h"
#include "cartoon/headless_show.h"
#include "cartoon/program.h"
#include "cartoon/snow.h"
#include "engine/image.h"
#include "testsupport/files.h"
#include "testsupport/process.h"

namespace {

using testsupport::Bytes;

using Picture = testsupport::DecodedQim;

const testsupport::ParsedArchive& Archive() {
  static const testsupport::ParsedArchive archive =
      testsupport::ParseArchive(testsupport::ReadFile(SHOW_ARCHIVE));
  return archive;
}

const std::map<std::string, Picture>& Pictures() {
  static const std::map<std::string, Picture> pictures = [] {
    std::map<std::string, Picture> decoded;
    for (const auto& entry : Archive().entries)
      decoded[entry.name] = testsupport::DecodeQim(entry.data);
    return decoded;
  }();
  return pictures;
}

const Picture& Get(const std::string& name) {
  return Pictures().at(name);
}

bool IsBackground(const std::string& name) {
  return name == "back1.qim" || name == "back2.qim";
}

TEST(ShowArchive, HoldsExactlyTheEntriesTheShowReads) {
  const auto& archive = Archive();
  ASSERT_TRUE(archive.wellFormed);
  EXPECT_EQ(archive.magic, "QPK>");
  EXPECT_EQ(archive.count, 142);
  std::multiset<std::string> names;
  for (const auto& entry : archive.entries) names.insert(entry.name);
  // The cast, and what the program, the scenes and the snow load beside it: the two backgrounds
  // and the big flake.
  std::set<std::string> expected = {cartoon::kScreenPicture, cartoon::kFadeInBackground,
                                    cartoon::Snow::kFlakePicture};
  for (const cartoon::CastMember& member : cartoon::CastMembers()) {
    for (const std::string& name : cartoon::EntryNames(member)) expected.insert(name);
  }
  EXPECT_EQ(names.size(), expected.size());
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected);
}

TEST(ShowArchive, HoldsWholeQimPicturesOf256ColoursWithinTheScreen) {
  for (const auto& [name, p] : Pictures()) {
    SCOPED_TRACE(name);
    EXPECT_EQ(p.magic, "QIM>");
    EXPECT_TRUE(p.whole);
    EXPECT_EQ(p.colorCount, 256);
    EXPECT_GE(p.width, 1);
    EXPECT_GE(p.height, 1);
    EXPECT_LE(p.width, 320);
    EXPECT_LE(p.height, 200);
    EXPECT_TRUE(std::all_of(p.palette.begin(), p.palette.end(), [](uint8_t v) { return v <= 63; }));
  }
  for (const char* name : {"back1.qim", "back2.qim"}) {
    EXPECT_EQ(Get(name).width, 320) << name;
    EXPECT_EQ(Get(name).height, 200) << name;
  }
}

TEST(ShowArchive, KeysEveryPictureButTheBackgroundsByItsTopLeftPixel) {
  for (const auto& [name, p] : Pictures()) {
    SCOPED_TRACE(name);
    ASSERT_FALSE(p.pixels.empty());
    EXPECT_EQ(p.keyColor, p.pixels[0]);
    EXPECT_EQ(p.transparent, IsBackground(name) ? 0 : 1);
    if (p.transparent) {
      // Named before the lambda: clang 14 cannot capture a structured binding.
      const uint8_t key = p.pixels[0];
      const auto shown =
          std::count_if(p.pixels.begin(), p.pixels.end(), [key](uint8_t v) { return v != key; });
      EXPECT_GT(shown, 0) << "a transparent picture that draws nothing";
    }
  }
}

// The screen shows back2's palette in the opening scene, shp's from the fade-in to the fade-out
// and shics's in the closing scene; every picture is drawn with the indices of one master
// palette, which shics's keeps while giving it the mood of the night.
TEST(ShowArchive, SharesOneMasterPaletteWithANightVersionForTheClosingScene) {
  const Bytes& master = Get("shp.qim").palette;
  for (const auto& [name, p] : Pictures()) {
    if (name == "shics.qim") continue;
    EXPECT_EQ(p.palette, master) << name;
  }
  const Bytes& night = Get("shics.qim").palette;
  ASSERT_EQ(night.size(), master.size());
  EXPECT_NE(night, master);
  EXPECT_LT(std::accumulate(night.begin(), night.end(), 0),
            std::accumulate(master.begin(), master.end(), 0));
  // Colour 255 is white wherever the screen shows it: the small snow flakes.
  for (const char* name : {"back2.qim", "shp.qim", "shics.qim"}) {
    const Bytes& palette = Get(name).palette;
    EXPECT_EQ(Bytes(palette.begin() + 765, palette.end()), Bytes({63, 63, 63})) << name;
  }
}

// The fades end the first two scenes: FadeStep(+1) until every component is 63, one call more to
// find it done; then FadeToward shp's palette by -1 until every component has come down to it.
int32_t FirstFrameOfTheStepsScene() {
  auto lowest = [](const Bytes& palette) {
    return *std::min_element(palette.begin(), palette.end());
  };
  const int32_t toWhite = 63 - lowest(Get("back2.qim").palette) + 1;
  const int32_t toMain = std::max(1, 63 - lowest(Get("shp.qim").palette));
  return 126 + toWhite + toMain + 1;
}

struct Runner {
  int16_t x = 0;
  int16_t runStep = 2;
};

// The runner of the flight scene, frames 432 to 821: two pixels a frame, turning at the edges by
// the width of fsrun's first frame.
Runner RunTheFlightScene(int16_t x, uint16_t width) {
  Runner run{x, 2};
  for (int32_t frame = 432; frame <= 821; ++frame) {
    run.x = static_cast<int16_t>(run.x + run.runStep);
    if (run.x + width >= 320) {
      --run.x;
      run.runStep = static_cast<int16_t>(-run.runStep);
    }
    if (run.x < 1) {
      ++run.x;
      run.runStep = static_cast<int16_t>(-run.runStep);
    }
  }
  return run;
}

TEST(ShowArchive, SendsTheRunnerOutOfTheFlightMovingLeftSoThatItLandsInTheWalkIn) {
  // Scene 3 moves fsrun one pixel right in each of its frames from 253 to 280, from x 140.
  const int32_t first = std::max<int32_t>(253, FirstFrameOfTheStepsScene());
  ASSERT_LE(first, 254);
  const auto x = static_cast<int16_t>(140 + (280 - first + 1));
  const Runner run = RunTheFlightScene(x, Get("fsrun_1.qim").width);
  EXPECT_EQ(run.runStep, -2);

  // The walk-in: the pp figure needs 78 frames from 255 to 99; the runner lands at x 20 or less.
  int16_t fsX = run.x;
  bool landed = false;
  for (int16_t ppX = 255; ppX > 100; ppX = static_cast<int16_t>(ppX - 2)) {
    if (static_cast<uint16_t>(fsX) > 20) fsX = static_cast<int16_t>(fsX + run.runStep);
    if (static_cast<uint16_t>(fsX) <= 20) landed = true;
  }
  EXPECT_TRUE(landed) << "the runner is still running at x " << fsX;
  EXPECT_GE(fsX, 0);
}

void FailOnDrawOutsideTheTarget(const engine::Image& image) {
  ADD_FAILURE() << image.name << " drawn at (" << image.x << ", " << image.y << "), " << image.width
                << " x " << image.height << ", leaves its target";
}

// The whole show, on a headless PC with the virtual clock: Enter after loading, a key in the
// closing scene once every figure there has shown all its frames, and Enter for the closing line.
TEST(ShowArchive, PlaysTheWholeShowWithEveryPictureInsideTheScreen) {
  engine::SetOutOfTargetHandler(FailOnDrawOutsideTheTarget);
  const std::unique_ptr<cartoon::Program> program = cartoon::PlayHeadless(SHOW_ARCHIVE);
  engine::SetOutOfTargetHandler(nullptr);

  EXPECT_TRUE(program->fsLanded);
  EXPECT_TRUE(program->rdLanded);
  EXPECT_EQ(program->runStep, -2);
  EXPECT_TRUE(program->tsSwapped);
  EXPECT_GT(program->FrameCounter, 1501);
}

}  // namespace
