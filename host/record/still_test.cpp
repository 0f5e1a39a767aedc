/*
 * Runs the cartoon_still program as a process of its own and judges it by exit code, standard
 * error and the PNG it leaves. Its input is a GIF made by the real recorder, so the tests also
 * cover how recorded delays and colours are read back. The second test feeds it bad arguments and
 * unreadable files.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/display.h"
#include "testsupport/picture_reader.h"
#include "testsupport/process.h"

namespace {

using testsupport::TempDir;

// A recording of two frames of 10 ticks (0.55 s) each: a red screen with a white pixel at
// (3, 4), then the same in blue.
void RecordTwoFrames(const std::string& path) {
  std::string error;
  auto recorder = host::StartRecorder(path, {}, error);
  ASSERT_NE(recorder, nullptr) << error;
  std::vector<uint8_t> pixels(64000, 1), dac(768, 0);
  // Both frames keep these pixels; only colour 1 of the DAC changes between them, from red to
  // blue, at 63, the most a 6-bit component holds.
  pixels[4 * 320 + 3] = 2;
  dac[3 * 1] = 63;
  dac[3 * 2] = dac[3 * 2 + 1] = dac[3 * 2 + 2] = 63;
  recorder->AddFrame(pixels.data(), dac.data(), 10);
  dac[3 * 1] = 0;
  dac[3 * 1 + 2] = 63;
  recorder->AddFrame(pixels.data(), dac.data(), 10);
  recorder->Finish();
}

TEST(Still, WritesTheFrameStandingAtTheMomentAsAFourByThreePicture) {
  TempDir dir;
  RecordTwoFrames(dir / "show.gif");
  const struct {
    const char* seconds;
    // The first frame ends near 0.55 s, so 0.5 and 0.6 fall on either side of the change; 100 lies
    // past the end, where the last frame stays.
    uint32_t color;
  } cases[] = {{"0", 0xFF0000}, {"0.5", 0xFF0000}, {"0.6", 0x0000FF}, {"100", 0x0000FF}};
  for (const auto& c : cases) {
    const auto result =
        testsupport::Run(CARTOON_STILL, {dir / "show.gif", c.seconds, dir / "still.png"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    testsupport::RgbPicture still;
    ASSERT_TRUE(testsupport::ReadPng(dir / "still.png", still));
    ASSERT_EQ(still.width, 1600);
    ASSERT_EQ(still.height, 1200);
    EXPECT_EQ(still.At(0, 0), c.color) << c.seconds;
    EXPECT_EQ(still.At(15, 24), 0xFFFFFFu) << c.seconds;  // pixel (3, 4) covers 15-19, 24-29
    EXPECT_EQ(still.At(19, 29), 0xFFFFFFu) << c.seconds;
    EXPECT_EQ(still.At(20, 29), c.color) << c.seconds;
    EXPECT_EQ(still.At(19, 30), c.color) << c.seconds;
  }
}

TEST(Still, RefusesWrongArgumentsAndFilesThatAreNoGif) {
  TempDir dir;
  testsupport::WriteFile(dir / "not.gif", std::string("GIF89a but no more"));
  const struct {
    std::vector<std::string> args;
    // Arguments are checked before the file is opened, so "soon" gives 64 even with a broken GIF.
    // The signature in not.gif is enough to open it, so it fails later, while its images are read,
    // with 65 and not 74.
    int exitCode;
  } cases[] = {
      {{}, 64},
      {{dir / "not.gif", "soon", dir / "a.png"}, 64},
      {{dir / "missing.gif", "1", dir / "a.png"}, 74},
      {{dir / "not.gif", "1", dir / "a.png"}, 65},
  };
  for (const auto& c : cases) {
    const auto result = testsupport::Run(CARTOON_STILL, c.args);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    EXPECT_FALSE(result.err.empty());
    EXPECT_FALSE(testsupport::FileExists(dir / "a.png"));
  }
}

}  // namespace
