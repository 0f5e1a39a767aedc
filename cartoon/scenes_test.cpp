// The show, run in this process on a headless PC with the virtual clock, over a colour-coded
// archive: every tick in mode 13h is observed and the pictures are located on the screen.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cartoon/program.h"
#include "cartoon/snow.h"
#include "common/random.h"
#include "pc/pc.h"
#include "testsupport/fixtures.h"
#include "testsupport/process.h"
#include "testsupport/show_archive.h"

namespace cartoon {

namespace {

using testsupport::Placement;
using testsupport::ShowOptions;

// One observed tick: the frame number the program stood at and what the screen showed.
struct Shot {
  int32_t frame = 0;
  std::map<std::string, Placement> pictures;  // by entry name, those with a pixel on screen
  uint8_t dacMin = 0;
  uint8_t dacMax = 0;
  std::vector<uint16_t> snow;  // offsets of the pixels in the small flakes' colour

  const Placement* Find(const std::string& entry) const {
    const auto it = pictures.find(entry);
    return it == pictures.end() ? nullptr : &it->second;
  }
  // The frame of a figure that shows, by the figure's entry prefix.
  std::optional<std::pair<int, Placement>> Figure(const std::string& prefix) const {
    for (const auto& figure : testsupport::ShowFigures()) {
      if (figure.prefix != prefix) continue;
      for (int n = 1; n <= figure.frames; ++n) {
        if (const Placement* p = Find(prefix + std::to_string(n) + ".qim")) return {{n, *p}};
      }
    }
    return std::nullopt;
  }
};

struct Show {
  std::vector<Shot> shots;
  uint8_t modeAfter = 0;
  bool backBufferCleared = false;

  std::vector<const Shot*> Frame(int32_t frame) const {
    std::vector<const Shot*> found;
    for (const Shot& shot : shots) {
      if (shot.frame == frame) found.push_back(&shot);
    }
    return found;
  }
  const Shot& Only(int32_t frame) const {
    const auto found = Frame(frame);
    if (found.size() != 1)
      throw std::runtime_error("frame " + std::to_string(frame) + " seen " +
                               std::to_string(found.size()) + " times");
    return *found[0];
  }
};

// The key script ends the closing scene at tick 1700, well after its fade-in; the Enter for the
// closing line comes with it, so that no tick passes after the show.
constexpr const char* kLateKeys = "0:enter,1700:x,1700:enter";

constexpr uint32_t kNoon = 12 * 360000;

Show RunShow(const ShowOptions& options, const std::string& keys,
             uint32_t startCentiseconds = kNoon) {
  const testsupport::TempWorkDir dir;
  testsupport::WriteFile(dir / "data.qpk", testsupport::ShowArchive(options));

  pc::EmulatedPcOptions screen;
  screen.keys = keys;
  screen.startCentiseconds = startCentiseconds;
  screen.echoToStdout = false;
  pc::StartEmulatedPc(screen);
  Show show;
  const std::unique_ptr<Program> program = Program::Create();
  const int observer = pc::AddTickObserver(
      [&show, &program](const uint8_t* graphics, const uint8_t* dac, uint32_t ticks) {
        EXPECT_EQ(ticks, 1u);
        Shot shot;
        shot.frame = program->FrameCounter;

        const testsupport::ShowScreen screenShot(graphics);
        for (const auto& name : testsupport::ShowEntryNames()) {
          if (const auto placement = screenShot.Find(name)) shot.pictures[name] = *placement;
        }
        shot.dacMin = *std::min_element(dac, dac + 768);
        shot.dacMax = *std::max_element(dac, dac + 768);
        for (uint16_t at = 0; at < 64000; ++at) {
          if (graphics[at] == Snow::kSmallFlakeColor) shot.snow.push_back(at);
        }
        show.shots.push_back(std::move(shot));
      });
  program->Run();
  pc::RemoveTickObserver(observer);
  show.modeAfter = pc::VideoMode();
  show.backBufferCleared = engine::BackBuffer == nullptr;
  return show;
}

// The standard show, run once per process.
const Show& StandardShow() {
  static const Show show = RunShow({}, kLateKeys);
  return show;
}

std::vector<int32_t> Range(int32_t first, int32_t last) {
  std::vector<int32_t> frames;
  for (int32_t f = first; f <= last; ++f) frames.push_back(f);
  return frames;
}

void Append(std::vector<int32_t>& to, const std::vector<int32_t>& frames) {
  to.insert(to.end(), frames.begin(), frames.end());
}

TEST(Show, CountsFramesThroughEverySceneWithoutResetAndWaitsAfterAllButTheSceneEnds) {
  // Palettes: back2 at 62 (two fade steps to white), shp at 60 (three steps down), shics at 2.
  const Show& show = StandardShow();
  std::vector<int32_t> expected = Range(1, 127);    // 128: the fade is done, no wait
  Append(expected, Range(129, 430));                // 431 ends the steps scene drawing nothing
  Append(expected, Range(432, 820));                // 821 ends the flight without a wait
  Append(expected, std::vector<int32_t>(77, 821));  // the walk-in leaves the count alone
  Append(expected, Range(822, 1500));
  Append(expected, Range(1502, 1561));  // 60 down to 0 in 60 steps; the 61st finds it done
  std::vector<int32_t> seen;
  for (const Shot& shot : show.shots) seen.push_back(shot.frame);
  ASSERT_GT(seen.size(), expected.size());
  std::vector<int32_t> closing(seen.begin() + static_cast<long>(expected.size()), seen.end());
  seen.resize(expected.size());
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(closing, Range(1563, 1562 + static_cast<int32_t>(closing.size())));
  EXPECT_EQ(show.modeAfter, pc::kTextMode);
  EXPECT_TRUE(show.backBufferCleared);
}

TEST(Show, ShowsEachSceneOverItsBackground) {
  const Show& show = StandardShow();
  for (const Shot& shot : show.shots) {
    const bool back2 = shot.frame <= 128 || shot.frame >= 1563;
    EXPECT_NE(shot.Find(back2 ? "back2.qim" : "back1.qim"), nullptr) << shot.frame;
    EXPECT_EQ(shot.Find(back2 ? "back1.qim" : "back2.qim"), nullptr) << shot.frame;
  }
}

TEST(Show, PlacesTheFiguresForTheOpeningWithFsAndRdMirrored) {
  const Shot& first = StandardShow().Only(1);
  const std::vector<std::pair<std::string, Placement>> expected = {
      {"fsst_1.qim", {140, 150, 6, 5, true}},
      {"rdfly_1.qim", {165, 100, 6, 5, true}},
      {"tsst_1.qim", {220, 150, 6, 5, false}},
      {"ppb_1.qim", {265, 125, 6, 5, false}},
  };
  for (const auto& [entry, placement] : expected) {
    ASSERT_NE(first.Find(entry), nullptr) << entry;
    EXPECT_EQ(*first.Find(entry), placement) << entry;
  }
}

TEST(Show, FadesToWhiteOnlyFromFrame127) {
  const Show& show = StandardShow();
  EXPECT_EQ(show.Only(126).dacMin, 62);
  EXPECT_EQ(show.Only(126).dacMax, 62);
  EXPECT_EQ(show.Only(127).dacMin, 63);
  // The fade-in scene then comes down by one step per frame, after each frame's wait.
  EXPECT_EQ(show.Only(129).dacMax, 63);
  EXPECT_EQ(show.Only(130).dacMax, 62);
  EXPECT_EQ(show.Only(132).dacMax, 60);
}

TEST(Show, StepsSceneMovesFiguresFrom253To280AndSwapsThemAt281) {
  // The steps start at 253, or at the steps scene's first frame when the fades end later: 0 to
  // 63 takes 64 steps to white, and 63 to 0 takes 63 back.
  struct Case {
    const char* fades;
    uint8_t back2, shp;
    int32_t firstStepsFrame;
    int ppstX;
  };
  for (const Case& c : {Case{"short", 62, 60, 132, 265 - 28}, Case{"long", 0, 0, 254, 265 - 27}}) {
    ShowOptions options;
    options.back2Palette = testsupport::UniformPalette(c.back2);
    options.shpPalette = testsupport::UniformPalette(c.shp);
    const Show show = c.firstStepsFrame == 132 ? StandardShow() : RunShow(options, kLateKeys);
    EXPECT_TRUE(show.Frame(c.firstStepsFrame - 1).empty() ||
                show.Only(c.firstStepsFrame - 1).Find("shp.qim") != nullptr)
        << c.fades;
    ASSERT_TRUE(show.Only(c.firstStepsFrame).Figure("ppw_")) << c.fades;
    const auto pp = show.Only(281).Figure("ppst_");
    ASSERT_TRUE(pp) << c.fades;
    EXPECT_EQ(pp->second.x, c.ppstX) << c.fades;
    EXPECT_EQ(pp->second.y, 146) << c.fades;
    const auto fs = show.Only(281).Figure("fsst_");
    ASSERT_TRUE(fs) << c.fades;
    EXPECT_EQ(fs->second.y, 150) << c.fades;
    EXPECT_TRUE(show.Only(280).Figure("fsrun_")) << c.fades;
  }
}

TEST(Show, StepsSceneShowsWarntimeInPlaceOfCmdAndPutsThePropsAway) {
  const Show& show = StandardShow();
  struct Case {
    int32_t frame;
    bool warntime, cmd, shp, smk;
  };
  const std::vector<Case> cases = {
      {340, false, true, true, true},   {341, true, false, true, true},
      {399, true, false, true, true},   {400, false, false, true, true},
      {409, false, false, true, true},  {410, false, true, false, false},
      {430, false, true, false, false},
  };
  for (const Case& c : cases) {
    const Shot& shot = show.Only(c.frame);
    EXPECT_EQ(shot.Find("warntime.qim") != nullptr, c.warntime) << c.frame;
    EXPECT_EQ(shot.Figure("cmd_").has_value(), c.cmd) << c.frame;
    EXPECT_EQ(shot.Find("shp.qim") != nullptr, c.shp) << c.frame;
    EXPECT_EQ(shot.Figure("smk_").has_value(), c.smk) << c.frame;
    if (c.warntime) {
      EXPECT_EQ(*shot.Find("warntime.qim"), (Placement{39, 83, 6, 5, false})) << c.frame;
    }
    if (c.cmd) {
      EXPECT_EQ(shot.Figure("cmd_")->second, (Placement{39, 79, 6, 5, false})) << c.frame;
    }
  }
  EXPECT_FALSE(show.Only(389).Find("shp.qim")->mirrored);
  EXPECT_TRUE(show.Only(390).Find("shp.qim")->mirrored);
  EXPECT_EQ(show.Only(390).Figure("smk_")->second, (Placement{122, 145, 6, 5, true}));
}

TEST(Show, FlightCirclesFromTheRightPointAndTurnsAtEachHalfCircuit) {
  const Show& show = StandardShow();
  struct Case {
    int32_t sceneFrame;  // counted from 1, the scene's first frame being 432
    int x, y;
    bool mirrored;
  };
  const std::vector<Case> cases = {
      {1, 205, 73, false},  {62, 65, 73, false},   {63, 65, 69, true},
      {125, 205, 68, true}, {126, 205, 73, false}, {127, 205, 77, false},
  };
  for (const Case& c : cases) {
    const auto rd = show.Only(431 + c.sceneFrame).Figure("rdfly_");
    ASSERT_TRUE(rd) << c.sceneFrame;
    EXPECT_EQ(rd->second, (Placement{c.x, c.y, 6, 5, c.mirrored})) << c.sceneFrame;
  }
  // The flight's last position is (186, 118): the walk-in's first frame moves it by 2.
  const auto walkIn = show.Frame(821);
  ASSERT_FALSE(walkIn.empty());
  const auto rd = walkIn.front()->Figure("rdfly_");
  ASSERT_TRUE(rd);
  EXPECT_EQ(rd->second.x, 184);
  EXPECT_EQ(rd->second.y, 118);
}

TEST(Show, FlightPlaysPpparBackwardFromFrame785) {
  const Show& show = StandardShow();
  const std::vector<std::pair<int32_t, int>> cases = {
      {784, 12}, {785, 12}, {786, 12}, {787, 11}, {789, 11},
      {790, 10}, {816, 2},  {817, 1},  {819, 1},  {820, 0},
  };
  for (const auto& [frame, expected] : cases) {
    const auto pp = show.Only(frame).Figure("pppar_");
    EXPECT_EQ(pp ? pp->first : 0, expected) << frame;
  }
}

TEST(Show, WalkInLandsRdAt60And128AndEndsWithPpAt99) {
  const Show& show = StandardShow();
  const auto walkIn = show.Frame(821);
  ASSERT_EQ(walkIn.size(), 77u);
  const auto flying = walkIn[62]->Figure("rdfly_");
  ASSERT_TRUE(flying);
  EXPECT_EQ(flying->second.x, 60);
  const auto landed = walkIn[63]->Figure("rdsl_");
  ASSERT_TRUE(landed);
  EXPECT_EQ(landed->second.x, 60);
  EXPECT_EQ(landed->second.y, 128);
  EXPECT_FALSE(walkIn[63]->Figure("rdfly_"));
  // 255 at the start, 2 to the left per frame: the 77th frame draws it at 101, the 78th stops.
  const auto pp = walkIn[76]->Figure("ppb_");
  ASSERT_TRUE(pp);
  EXPECT_EQ(pp->second.x, 101);
  const auto ppsl = show.Only(822).Figure("ppsl_");
  ASSERT_TRUE(ppsl);
  EXPECT_EQ(ppsl->second.x, 99);
  EXPECT_EQ(ppsl->second.y, 125 + 19);
}

TEST(Show, MessagesSceneShowsItsPicturesInTurnWithWarnaiBlinking) {
  const Show& show = StandardShow();
  const std::vector<std::pair<int32_t, const char*>> cases = {
      {822, "if.qim"},      {1019, "if.qim"},     {1020, "hny.qim"},    {1159, "hny.qim"},
      {1160, "warnai.qim"}, {1169, "warnai.qim"}, {1170, nullptr},      {1185, nullptr},
      {1186, "warnai.qim"}, {1199, "warnai.qim"}, {1349, "warnai.qim"}, {1350, nullptr},
      {1359, nullptr},      {1360, "shics.qim"},  {1500, "shics.qim"},
  };
  for (const auto& [frame, expected] : cases) {
    const Shot& shot = show.Only(frame);
    for (const char* entry : {"if.qim", "hny.qim", "warnai.qim", "shics.qim"}) {
      const bool shown = expected != nullptr && std::string(entry) == expected;
      ASSERT_EQ(shot.Find(entry) != nullptr, shown) << frame << " " << entry;
      if (shown) {
        EXPECT_EQ(shot.Find(entry)->x, std::string(entry) == "shics.qim" ? 38 : 39) << frame;
        EXPECT_EQ(shot.Find(entry)->y, 79) << frame;
      }
    }
  }
}

TEST(Show, ClosingSceneFadesInAndThenSwapsTheStillTsForTsbr) {
  const Show& show = StandardShow();
  // shics is at 2: one step in 1563, the second in 1564 completes the fade.
  for (int32_t frame : {1563, 1564}) {
    const Shot& shot = show.Only(frame);
    EXPECT_EQ(shot.Find("tsst_1.qim") ? *shot.Find("tsst_1.qim") : Placement{},
              (Placement{180, 150, 6, 5, false}))
        << frame;
    EXPECT_FALSE(shot.Figure("tsbr_")) << frame;
  }
  EXPECT_EQ(show.Only(1563).dacMax, 0);
  for (int32_t frame : {1565, 1566, 1600}) {
    const auto ts = show.Only(frame).Figure("tsbr_");
    ASSERT_TRUE(ts) << frame;
    EXPECT_EQ(ts->second.x, 180);
    EXPECT_EQ(ts->second.y, 150);
    EXPECT_FALSE(show.Only(frame).Find("tsst_1.qim")) << frame;
  }
  EXPECT_EQ(show.Only(1600).dacMin, 2);
  // No snow in the closing scene.
  EXPECT_EQ(show.Only(1600).Find("flake.qim"), nullptr);
}

TEST(Show, KeyTypedDuringTheShowEndsTheClosingSceneAfterItsFirstFrame) {
  const Show show = RunShow({}, "0:enter,5:x,6:enter");
  ASSERT_FALSE(show.shots.empty());
  const Shot& last = show.shots.back();
  EXPECT_EQ(last.frame, 1563);
  EXPECT_EQ(show.Frame(1563).size(), 1u);
  EXPECT_EQ(show.Frame(1562).size(), 0u);
  // The fade-in has not finished: the still frame stays.
  EXPECT_TRUE(last.Find("tsst_1.qim"));
  EXPECT_EQ(show.modeAfter, pc::kTextMode);
}

TEST(Show, WalkInMovesTheRunnerOnWhileItsXReadAsUnsigned16BitIsAbove20) {
  // fsrun's width decides where the flight leaves the runner. Three columns wide, it ends the
  // flight at x = 312 running right and walks on past column 319, never landing. Wider than the
  // picture, it can never clear the right edge and creeps left past column 0 to x = -10, which
  // reads as 65526: it walks right to x = 0 and lands there in the walk-in's fifth frame.
  struct Case {
    uint16_t width;
    std::optional<int> firstWalkInX;  // where the walk-in's first frame draws it
    int landingFrame;                 // the walk-in frame that first shows fssl; 0: none
  };
  for (const Case& c : {Case{3, 314, 0}, Case{330, std::nullopt, 5}}) {
    ShowOptions options;
    for (int n = 1; n <= 16; ++n) {
      const std::string name = "fsrun_" + std::to_string(n) + ".qim";
      testsupport::Qim frame = testsupport::SolidQim(c.width, 5, testsupport::ShowColor(name), 1);
      frame.pixels[0] = testsupport::kShowKeyColor;
      options.replace[name] = frame;
    }
    const Show show = RunShow(options, "0:enter,5:x,5:enter");
    const auto walkIn = show.Frame(821);
    ASSERT_EQ(walkIn.size(), 77u) << c.width;
    if (c.firstWalkInX) {
      const auto first = walkIn.front()->Figure("fsrun_");
      ASSERT_TRUE(first) << c.width;
      EXPECT_EQ(first->second.x, *c.firstWalkInX) << c.width;
    }
    for (size_t k = 1; k <= walkIn.size(); ++k) {
      const auto landed = walkIn[k - 1]->Figure("fssl_");
      if (c.landingFrame == 0 || static_cast<int>(k) < c.landingFrame) {
        EXPECT_FALSE(landed) << c.width << ", walk-in frame " << k;
      } else if (static_cast<int>(k) == c.landingFrame) {
        ASSERT_TRUE(landed) << c.width;
        EXPECT_EQ(landed->second, (Placement{0, 144 + 10, 6, 5, true})) << c.width;
      }
    }
    EXPECT_EQ(show.Only(1500).Figure("fssl_").has_value(), c.landingFrame != 0) << c.width;
    EXPECT_EQ(show.modeAfter, pc::kTextMode);
  }
}

// The program's snow unit replayed on its own from a seed: the pixels in the small flakes' colour
// that SnowDraw leaves on an empty screen after a number of steps.
class SnowReplay {
 public:
  explicit SnowReplay(uint32_t seed) {
    testsupport::WriteFile(dir_ / "data.qpk", testsupport::ShowArchive());
    const testsupport::CurrentDirectory inDir(dir_.path());
    screen_ = engine::ScreenImage::Create();
    engine::BackBuffer = screen_.get();
    snow_ = Snow::Create();
    snow_->SnowInit();
    common::SetRandSeed(seed);
  }
  ~SnowReplay() {
    snow_.reset();
    engine::BackBuffer = nullptr;
  }

  std::vector<uint16_t> PixelsAfter(int steps) {
    for (; steps_ < steps; ++steps_) snow_->SnowStep();
    std::fill_n(screen_->pixels.get(), 64000, uint8_t{0});
    snow_->SnowDraw(*screen_);
    std::vector<uint16_t> pixels;
    for (uint16_t at = 0; at < 64000; ++at) {
      if (screen_->pixels[at] == Snow::kSmallFlakeColor) pixels.push_back(at);
    }
    return pixels;
  }

 private:
  testsupport::TempDir dir_;
  std::unique_ptr<engine::ScreenImage> screen_;
  std::unique_ptr<Snow> snow_;
  int steps_ = 0;
};

TEST(Show, LetsTheSnowFallUnseenInTheOpeningAndDrawsItLastInScenesTwoToSeven) {
  // 07:08:09.10: every field of the time differs, so the seed shows their order.
  const uint32_t start = ((7 * 60 + 8) * 60 + 9) * 100 + 10;
  const Show show = RunShow({}, kLateKeys, start);
  SnowReplay replay((7u << 24) | (8u << 16) | (9u << 8) | 10u);
  int walkInFrames = 0;
  int compared = 0;
  for (const Shot& shot : show.shots) {
    if (shot.Find("back2.qim") != nullptr) {  // the opening and the closing scene
      EXPECT_TRUE(shot.snow.empty()) << "frame " << shot.frame;
      continue;
    }
    // One step in every frame from frame 1 on, but none in frame 431, which ends the steps scene
    // before drawing, nor in the walk-in's 78th, which draws nothing; the walk-in's 77 drawn
    // frames step without counting.
    const int steps = shot.frame <= 430   ? shot.frame
                      : shot.frame <= 820 ? shot.frame - 1
                      : shot.frame == 821 ? 820 + ++walkInFrames
                                          : shot.frame + 76;
    const std::vector<uint16_t> expected = replay.PixelsAfter(steps);
    ASSERT_TRUE(shot.snow == expected)
        << "frame " << shot.frame << " after " << steps << " steps: " << shot.snow.size()
        << " snow pixels, " << expected.size() << " expected";
    ++compared;
  }
  EXPECT_GT(compared, 1000);
}

}  // namespace

}  // namespace cartoon
