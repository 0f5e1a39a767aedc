/*
 * Feeds made-up mode 13h screens to a real recorder, then decodes the file it wrote and compares
 * what a viewer would see, and for how long, with what went in. A test draws on a Screen and hands
 * its pixels and DAC to AddFrame with a tick count. It must call Finish or destroy the recorder
 * before Decode, because the last frame is held back until then. Expected colours and end times
 * are computed here, independently of the recorder's own arithmetic.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/picture/picture_reader_testing.h"
#include "testsupport/process.h"

namespace {

using pc::testing::DecodedGif;
using pc::testing::ReadGif;
using testsupport::TempDir;

constexpr int kWidth = 320;
constexpr int kHeight = 200;

// A PC screen in mode 13h: its graphics memory and its DAC.
struct Screen {
  std::vector<uint8_t> pixels = std::vector<uint8_t>(kWidth * kHeight, 0);
  std::vector<uint8_t> dac = std::vector<uint8_t>(768, 0);

  // Nothing is clipped: the rectangle must lie inside the screen, or the memset runs into the next
  // row or past the buffer.
  Screen& Fill(int left, int top, int width, int height, uint8_t color) {
    for (int y = top; y < top + height; ++y) {
      std::memset(pixels.data() + y * kWidth + left, color, static_cast<size_t>(width));
    }
    return *this;
  }
  Screen& Color(uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
    dac[index * 3] = r;
    dac[index * 3 + 1] = g;
    dac[index * 3 + 2] = b;
    return *this;
  }
  // The colour a viewer must show at (x, y): the 6-bit DAC value widened to 8 bits.
  uint32_t Expected(int x, int y) const {
    const uint8_t* c = dac.data() + pixels[y * kWidth + x] * 3;
    auto widen = [](uint8_t v) { return static_cast<uint32_t>((v << 2) | (v >> 4)); };
    return (widen(c[0]) << 16) | (widen(c[1]) << 8) | widen(c[2]);
  }
};

// The end of k ticks in centiseconds, rounded to nearest: k x 65536 / 1193182 seconds.
int64_t EndCentiseconds(int64_t ticks) {
  // One tick is about 5.4925 centiseconds, so 8 ticks end at 43.94, rounded to 44, and 9 at 49.43,
  // rounded to 49.
  return std::llround(static_cast<long double>(ticks) * 6553600.0L / 1193182.0L);
}

class GifRecorderTest : public ::testing::Test {
 protected:
  std::unique_ptr<pc::Recorder> Start() {
    std::string error;
    auto recorder = pc::StartRecorder(path_, {}, error);
    EXPECT_NE(recorder, nullptr) << error;
    return recorder;
  }
  DecodedGif Decode() {
    DecodedGif gif;
    std::string error;
    EXPECT_TRUE(ReadGif(path_, gif, error)) << error;
    return gif;
  }
  // Every pixel of a decoded frame against the screen that was fed.
  static void ExpectShows(const pc::testing::GifFrame& frame, const Screen& screen) {
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        // The count goes up only on a mismatch and the message stops after three, so a wholly
        // wrong frame doesn't print 64000 lines; the check after the loops still gives the total.
        if (frame.screen.At(x, y) != screen.Expected(x, y) && ++wrong <= 3) {
          ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex
                        << frame.screen.At(x, y) << ", expected " << screen.Expected(x, y);
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }

  // Must stay declared before path_, whose initializer uses it.
  TempDir dir_;
  std::string path_ = dir_ / "show.gif";
};

TEST_F(GifRecorderTest, WritesALoopingGif89aOfTheScreenInTheDacsColours) {
  Screen screen;
  // 6-bit components at the ends and the middle of their range.
  screen.Color(1, 63, 0, 1).Color(2, 32, 31, 16).Color(3, 5, 62, 63);
  screen.Fill(0, 0, 100, 200, 1).Fill(100, 50, 220, 100, 2).Fill(319, 199, 1, 1, 3);
  auto recorder = Start();
  recorder->AddFrame(screen.pixels.data(), screen.dac.data(), 1);
  recorder->Finish();

  const DecodedGif gif = Decode();
  EXPECT_EQ(gif.version, "GIF89a");
  EXPECT_EQ(gif.width, kWidth);
  EXPECT_EQ(gif.height, kHeight);
  EXPECT_EQ(gif.loopCount, 0);  // for ever
  ASSERT_EQ(gif.frames.size(), 1u);
  ExpectShows(gif.frames[0], screen);
  // Literal colours check Expected itself as well: 32, 31 and 16 widen to 130, 125 and 65, which
  // is 0x827D41.
  EXPECT_EQ(gif.frames[0].screen.At(0, 0), 0xFF0004u);
  EXPECT_EQ(gif.frames[0].screen.At(150, 100), 0x827D41u);
  EXPECT_EQ(gif.frames[0].screen.At(319, 199), 0x14FBFFu);
}

TEST_F(GifRecorderTest, EveryChangeOfPixelsOrColoursIsANewFrameThatViewersShowAsFed) {
  Screen a;
  a.Color(0, 0, 0, 20).Color(7, 40, 40, 40).Fill(10, 10, 50, 30, 7);
  Screen faded = a;  // the same pixels in other colours, as a fade makes them
  faded.Color(0, 10, 10, 30).Color(7, 63, 63, 63);
  Screen moved = faded;  // a figure moves: a few pixels change
  moved.Fill(200, 120, 8, 5, 7);
  Screen back = moved;  // back to the first colours: pixels outside the change keep theirs
  // These are the colours of the first frame, which the recorder made its global table, so this
  // frame is written without a local one. All its pixels must still be rewritten, since the
  // colours on screen have changed.
  back.dac = a.dac;

  auto recorder = Start();
  for (const Screen* s : {&a, &faded, &moved, &back}) {
    recorder->AddFrame(s->pixels.data(), s->dac.data(), 2);
  }
  recorder->Finish();

  const DecodedGif gif = Decode();
  ASSERT_EQ(gif.frames.size(), 4u);
  ExpectShows(gif.frames[0], a);
  ExpectShows(gif.frames[1], faded);
  ExpectShows(gif.frames[2], moved);
  ExpectShows(gif.frames[3], back);
  for (const auto& frame : gif.frames) {
    // Each frame lies over the one before: nothing is cleared.
    EXPECT_EQ(frame.disposal, 1);
  }
  // The first has nothing under it to show through.
  EXPECT_FALSE(gif.frames[0].transparent);
  // A change of pixels alone is written as its rectangle.
  EXPECT_EQ(gif.frames[2].left, 200);
  EXPECT_EQ(gif.frames[2].top, 120);
  EXPECT_EQ(gif.frames[2].width, 8);
  EXPECT_EQ(gif.frames[2].height, 5);
}

TEST_F(GifRecorderTest, IdenticalFramesMergeIntoOneThatKeepsTheirTime) {
  Screen still, next;
  still.Color(1, 63, 63, 63).Fill(0, 0, 10, 10, 1);
  next = still;
  next.Fill(50, 50, 10, 10, 1);
  auto recorder = Start();
  for (int i = 0; i < 5; ++i) recorder->AddFrame(still.pixels.data(), still.dac.data(), 1);
  // Merging adds up the ticks rather than counting calls: five calls of 1 and one of 3 make 8.
  recorder->AddFrame(still.pixels.data(), still.dac.data(), 3);
  recorder->AddFrame(next.pixels.data(), next.dac.data(), 1);
  recorder->Finish();

  const DecodedGif gif = Decode();
  ASSERT_EQ(gif.frames.size(), 2u);
  EXPECT_EQ(gif.frames[0].delay, EndCentiseconds(8));
  // 49 - 44 = 5 centiseconds.
  EXPECT_EQ(gif.frames[1].delay, EndCentiseconds(9) - EndCentiseconds(8));
  ExpectShows(gif.frames[1], next);
}

TEST_F(GifRecorderTest, RoundingErrorNeverAddsUpOverALongShow) {
  Screen screen;
  screen.Color(1, 63, 0, 0);
  auto recorder = Start();
  std::vector<int64_t> ends;
  int64_t ticks = 0;
  for (int i = 0; i < 1000; ++i) {
    screen.pixels[static_cast<size_t>(i)] = 1;  // a new frame every time
    // Runs of 1, 2 and 3 ticks rounded one by one would give 5 + 11 + 16 = 32 centiseconds where
    // 32.96 have passed, and the 333 rounds of this loop would lose over three seconds.
    const uint32_t run = 1 + static_cast<uint32_t>(i % 3);
    recorder->AddFrame(screen.pixels.data(), screen.dac.data(), run);
    ticks += run;
    ends.push_back(EndCentiseconds(ticks));
  }
  recorder->Finish();

  const DecodedGif gif = Decode();
  ASSERT_EQ(gif.frames.size(), ends.size());
  int64_t shown = 0;
  for (size_t i = 0; i < ends.size(); ++i) {
    shown += gif.frames[i].delay;
    // Checks the running sum at every frame, so an error can't be cancelled out by a later one.
    ASSERT_EQ(shown, ends[i]) << "frame " << i;
  }
}

TEST_F(GifRecorderTest, AStillLongerThanAGifDelayGoesOnInFramesOfTheSamePicture) {
  // The closing scene may stand for an hour (65536 ticks): past the 16-bit delay of one frame.
  Screen still, last;
  still.Color(1, 0, 63, 0).Fill(30, 30, 100, 100, 1);
  last = still;
  last.Fill(0, 0, 1, 1, 1);
  auto recorder = Start();
  // 65536 ticks are 359959 centiseconds: five frames of the full 65535 and a sixth of 32284.
  recorder->AddFrame(still.pixels.data(), still.dac.data(), 65536);
  recorder->AddFrame(last.pixels.data(), last.dac.data(), 1);
  recorder->Finish();

  const DecodedGif gif = Decode();
  ASSERT_GE(gif.frames.size(), 3u);
  int64_t stillTime = 0;
  // Every frame but the last belongs to the still, however many the recorder split it into.
  for (size_t i = 0; i + 1 < gif.frames.size(); ++i) {
    ExpectShows(gif.frames[i], still);
    stillTime += gif.frames[i].delay;
  }
  EXPECT_EQ(stillTime, EndCentiseconds(65536));
  ExpectShows(gif.frames.back(), last);
}

TEST_F(GifRecorderTest, ARecorderDestroyedWithoutFinishLeavesACompleteFile) {
  Screen one, two;
  one.Color(4, 50, 0, 0).Fill(0, 0, 320, 100, 4);
  two = one;
  two.Fill(0, 100, 320, 100, 4);
  {
    // Leaving this block destroys the recorder, whose destructor calls Finish; only then is the
    // second frame written and the file closed.
    auto recorder = Start();
    recorder->AddFrame(one.pixels.data(), one.dac.data(), 1);
    recorder->AddFrame(two.pixels.data(), two.dac.data(), 4);
  }
  const DecodedGif gif = Decode();
  ASSERT_EQ(gif.frames.size(), 2u);
  ExpectShows(gif.frames[1], two);
  EXPECT_EQ(gif.frames[1].delay, EndCentiseconds(5) - EndCentiseconds(1));
}

TEST_F(GifRecorderTest, ARunThatNeverReachesGraphicsModeLeavesABlackScreen) {
  // With no frame added, Finish writes one of zeroed pixels and colours, which is what a default
  // Screen holds.
  Start()->Finish();
  const DecodedGif gif = Decode();
  ASSERT_EQ(gif.frames.size(), 1u);
  ExpectShows(gif.frames[0], Screen{});
}

TEST_F(GifRecorderTest, APathThatCannotBeCreatedIsRefusedWithItsReason) {
  std::string error;
  // Only the file is created, not its directory, so opening fails and the error carries the path
  // and the system's reason.
  EXPECT_EQ(pc::StartRecorder(dir_ / "missing/show.gif", {}, error), nullptr);
  EXPECT_NE(error.find("missing/show.gif"), std::string::npos) << error;
  EXPECT_NE(error.find("No such file"), std::string::npos) << error;
}

TEST_F(GifRecorderTest, AFailedWriteIsReportedOnceAndTheShowGoesOn) {
  std::string error;
  // Opening /dev/full succeeds and writing to it fails for lack of space, so the recorder starts
  // normally and the error comes later.
  auto recorder = pc::StartRecorder("/dev/full", {}, error);
  ASSERT_NE(recorder, nullptr) << error;
  Screen screen;
  ::testing::internal::CaptureStderr();
  for (int i = 0; i < 50; ++i) {
    // 37 is odd, so the 50 values differ modulo 256: no two frames merge, and each call brings new
    // data to write.
    screen.Fill(0, 0, 320, 200, static_cast<uint8_t>(i * 37));
    recorder->AddFrame(screen.pixels.data(), screen.dac.data(), 1);
  }
  recorder->Finish();
  // Destroyed while stderr is still captured, so a second message from the destructor would be
  // caught too.
  recorder.reset();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "Recording to /dev/full failed: No space left on device\n");
}

}  // namespace
