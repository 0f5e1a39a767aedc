// The real program records a stretch of its show (CARTOON_RECORD_FROM, CARTOON_RECORD_TO): every
// tick of the stretch shows, decoded, what the whole show's recording shows at that tick, and the
// show itself runs as before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "testsupport/picture_reader.h"
#include "testsupport/process.h"

namespace {

using testsupport::TempDir;

constexpr const char* kShowKeys = "0:enter,2000:x,2001:enter";

testsupport::RunResult Record(const TempDir& dir, const std::string& name, const std::string& from,
                              const std::string& to) {
  testsupport::RunOptions options;
  options.directory = dir.path();
  options.env = {{"CARTOON_DISPLAY", "none"},   {"CARTOON_CLOCK", "virtual@18:30:00.00"},
                 {"CARTOON_KEYS", kShowKeys},   {"CARTOON_RECORD", dir / name},
                 {"CARTOON_RECORD_FROM", from}, {"CARTOON_RECORD_TO", to}};
  return testsupport::Run(CARTOON_BINARY, {}, options);
}

// The screen of each tick of a recording, as the hash of its decoded picture: a frame that
// stands for k ticks ends k ticks after the one before, to the rounded centisecond.
std::vector<uint64_t> ScreenOfEachTick(const std::string& path) {
  testsupport::DecodedGif gif;
  std::string error;
  EXPECT_TRUE(testsupport::ReadGif(path, gif, error, /*keepScreens=*/false)) << error;
  std::vector<uint64_t> screens;
  int64_t centiseconds = 0;
  for (const auto& frame : gif.frames) {
    centiseconds += frame.delay;
    const auto ticks = static_cast<size_t>(
        std::llround(static_cast<double>(centiseconds) * 1193182.0 / 6553600.0));
    EXPECT_GT(ticks, screens.size());
    screens.resize(ticks, frame.screenHash);
  }
  return screens;
}

TEST(RecordedStretch, EveryTickOfAStretchShowsWhatTheWholeRecordingShowsThere) {
  TempDir dir;
  testsupport::WriteFile(dir / "data.qpk", testsupport::ReadFile(SHOW_ARCHIVE));
  const auto whole = Record(dir, "whole.gif", "", "");
  ASSERT_EQ(whole.exitCode, 0) << whole.err;
  // The show goes to mode 13h at tick 0, with the Enter of the key script, until 2001.
  const std::vector<uint64_t> wholeScreens = ScreenOfEachTick(dir / "whole.gif");
  ASSERT_EQ(wholeScreens.size(), 2001u);

  struct Stretch {
    std::string from, to;
    size_t first, last;  // the ticks recorded, both included
  };
  const std::vector<Stretch> stretches = {
      {"700", "900", 700, 900},     {"1500", "", 1500, 2000},  {"", "300", 0, 300},
      {"1234", "1234", 1234, 1234}, {"0", "1573040", 0, 2000},
  };
  for (const Stretch& stretch : stretches) {
    SCOPED_TRACE(stretch.from + " to " + stretch.to);
    const std::string name = "stretch-" + stretch.from + "-" + stretch.to + ".gif";
    const auto run = Record(dir, name, stretch.from, stretch.to);
    // The show runs as before: the same lines and the same end.
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, whole.out);
    EXPECT_EQ(run.err, "");
    const std::vector<uint64_t> screens = ScreenOfEachTick(dir / name);
    ASSERT_EQ(screens.size(), stretch.last - stretch.first + 1);
    size_t differing = 0;
    for (size_t tick = stretch.first; tick <= stretch.last; ++tick) {
      differing += screens[tick - stretch.first] != wholeScreens[tick] ? 1 : 0;
    }
    EXPECT_EQ(differing, 0u);
  }
}

// A stretch wholly after the show records none of it: the file holds the black screen of a
// recording that never saw mode 13h.
TEST(RecordedStretch, AStretchAfterTheShowRecordsOnlyABlackScreen) {
  TempDir dir;
  testsupport::WriteFile(dir / "data.qpk", testsupport::ReadFile(SHOW_ARCHIVE));
  const auto run = Record(dir, "late.gif", "5000", "6000");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  testsupport::DecodedGif gif;
  std::string error;
  ASSERT_TRUE(testsupport::ReadGif(dir / "late.gif", gif, error)) << error;
  ASSERT_EQ(gif.frames.size(), 1u);
  const auto& rgb = gif.frames[0].screen.rgb;
  EXPECT_EQ(std::count(rgb.begin(), rgb.end(), 0), static_cast<std::ptrdiff_t>(rgb.size()));
}

}  // namespace
