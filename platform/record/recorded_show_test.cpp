// The real program records its show: run headless (and in a window drawn into memory) on the
// virtual clock over the test show's archive, and decode what it wrote.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/picture/picture_reader_testing.h"
#include "testsupport/files.h"
#include "testsupport/process.h"
#include "testsupport/show_archive.h"

namespace {

using pc::testing::DecodedGif;
using testsupport::TempDir;

// The closing scene of the test show starts at tick 1634; a key at 1800 ends it.
constexpr const char* kShowKeys = "0:enter,1800:x,1801:enter";

int64_t EndCentiseconds(int64_t ticks) {
  return std::llround(static_cast<long double>(ticks) * 6553600.0L / 1193182.0L);
}

testsupport::RunResult RunRecording(const TempDir& dir, const std::string& display) {
  testsupport::WriteFile(dir / "data.qpk", testsupport::ShowArchive());
  testsupport::RunOptions options;
  options.directory = dir.path();
  options.env = {{"CARTOON_DISPLAY", display},         {"CARTOON_CLOCK", "virtual"},
                 {"CARTOON_KEYS", kShowKeys},          {"CARTOON_RECORD", dir / "show.gif"},
                 {"SDL_VIDEODRIVER", "offscreen"},     {"SDL_RENDER_DRIVER", "software"},
                 {"SDL_FRAMEBUFFER_ACCELERATION", "0"}};
  options.timeoutSeconds = 120;
  return testsupport::Run(CARTOON_BINARY, {}, options);
}

DecodedGif ExpectTheWholeShow(const TempDir& dir) {
  DecodedGif gif;
  std::string error;
  EXPECT_TRUE(pc::testing::ReadGif(dir / "show.gif", gif, error, /*keepScreens=*/false)) << error;
  EXPECT_EQ(gif.version, "GIF89a");
  EXPECT_EQ(gif.width, 320);
  EXPECT_EQ(gif.height, 200);
  EXPECT_EQ(gif.loopCount, 0);
  EXPECT_GT(gif.frames.size(), 100u);
  int64_t total = 0;
  for (const auto& frame : gif.frames) {
    EXPECT_GE(frame.delay, 5);  // every frame stands for a tick at least (5.49 cs)
    total += frame.delay;
  }
  // Mode 13h from the first Enter to the last: about 1801 ticks, to the rounded centisecond.
  const int64_t ticks = std::llround(static_cast<double>(total) * 1193182.0 / 6553600.0);
  EXPECT_EQ(total, EndCentiseconds(ticks));
  EXPECT_GE(ticks, 1790);
  EXPECT_LE(ticks, 1802);
  return gif;
}

TEST(RecordedShow, AHeadlessRunAndARunInAWindowRecordTheSameWholeShowInTrueTime) {
  TempDir headless, windowed;
  const auto first = RunRecording(headless, "none");
  ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
  const DecodedGif expected = ExpectTheWholeShow(headless);

  const auto second = RunRecording(windowed, "window");
  ASSERT_EQ(second.exitCode, 0) << second.out << second.err;
  const DecodedGif recorded = ExpectTheWholeShow(windowed);
  ASSERT_EQ(recorded.frames.size(), expected.frames.size());
  for (size_t i = 0; i < expected.frames.size(); ++i) {
    ASSERT_EQ(recorded.frames[i].delay, expected.frames[i].delay) << "frame " << i;
    ASSERT_EQ(recorded.frames[i].screenHash, expected.frames[i].screenHash) << "frame " << i;
  }
}

}  // namespace
