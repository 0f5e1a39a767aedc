#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/display.h"
#include "testsupport/files.h"
#include "testsupport/picture_reader.h"
#include "testsupport/process.h"

namespace {

using testsupport::DecodedGif;
using testsupport::ReadGif;
using testsupport::TempDir;

constexpr int kWidth = 320;
constexpr int kHeight = 200;

// A PC screen in mode 13h: its graphics memory and its DAC.
struct Screen {
  std::vector<uint8_t> pixels = std::vector<uint8_t>(kWidth * kHeight, 0);
  std::vector<uint8_t> dac = std::vector<uint8_t>(768, 0);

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
  return std::llround(static_cast<long double>(ticks) * 6553600.0L / 1193182.0L);
}

class GifRecorderTest : public ::testing::Test {
 protected:
  std::unique_ptr<host::Recorder> Start() {
    std::string error;
    auto recorder = host::StartRecorder(path_, {}, error);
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
  static void ExpectShows(const testsupport::GifFrame& frame, const Screen& screen) {
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        if (frame.screen.At(x, y) != screen.Expected(x, y) && ++wrong <= 3) {
          ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex
                        << frame.screen.At(x, y) << ", expected " << screen.Expected(x, y);
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }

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

// A sequence of screens that drives the encoder down each of its paths; every frame must decode
// to the screen fed, whatever the encoder chose.
struct ScreenSequence {
  const char* name;
  std::vector<Screen> screens;
};

// Noise of `colors` colours from a fixed seed: long enough to fill LZW's dictionary many times.
Screen Noise(int colors, uint32_t seed, int left = 0, int top = 0, int width = kWidth,
             int height = kHeight, Screen screen = {}) {
  for (int i = 0; i < 256; ++i) {
    screen.Color(static_cast<uint8_t>(i), static_cast<uint8_t>(i % 64),
                 static_cast<uint8_t>((i / 4) % 64), static_cast<uint8_t>(63 - i % 64));
  }
  for (int y = top; y < top + height; ++y) {
    for (int x = left; x < left + width; ++x) {
      seed = seed * 1103515245u + 12345u;
      screen.pixels[static_cast<size_t>(y * kWidth + x)] =
          static_cast<uint8_t>((seed >> 16) % static_cast<uint32_t>(colors));
    }
  }
  return screen;
}

std::vector<ScreenSequence> Sequences() {
  std::vector<ScreenSequence> all;
  // Every colour at random: the dictionary fills and is cleared over and over.
  all.push_back({"noise of 256 colours", {Noise(256, 1), Noise(256, 2)}});
  // Two, three and five colours: images of 2-, 2- and 3-bit indices.
  all.push_back({"noise of few colours", {Noise(2, 3), Noise(3, 4), Noise(5, 5)}});
  // A small area changes inside an unchanged one: see-through around it.
  {
    Screen base = Noise(40, 6);
    Screen next = Noise(7, 7, 100, 50, 60, 40, base);
    Screen last = Noise(40, 8, 0, 150, 320, 50, next);
    all.push_back({"changes inside unchanged pixels", {base, next, last}});
  }
  // The DAC changes only some colours: only pixels shown in them change, in a local table.
  {
    Screen base = Noise(16, 9);
    Screen faded = base;
    for (int i = 0; i < 8; ++i)
      faded.Color(static_cast<uint8_t>(i), 63, 0, static_cast<uint8_t>(i));
    Screen darker = faded;
    for (int i = 0; i < 256; ++i) darker.Color(static_cast<uint8_t>(i), 1, 2, 3);
    all.push_back({"a DAC that changes", {base, faded, darker, base}});
  }
  // A fade that ends in the colour most of the screen shows already: the pixels that keep it
  // are written in it, not see-through.
  {
    Screen base = Noise(16, 11);
    base.Color(0, 0, 0, 0);
    Screen dark = base;
    for (int i = 1; i < 16; ++i) dark.Color(static_cast<uint8_t>(i), 0, 0, 0);
    all.push_back({"a fade to the colour most pixels keep", {base, dark}});
  }
  // A rectangle of 32 colours changes among unchanged pixels of the same colours: with a
  // see-through index its codes need a bit more.
  {
    Screen base = Noise(40, 13, 0, 0, kWidth, 10, Noise(32, 12));
    Screen next = Noise(32, 14, 100, 50, 60, 40, base);
    all.push_back({"as many colours as a power of two, unchanged pixels among them", {base, next}});
  }
  // Two indices of one colour: a pixel moved from one to the other did not change.
  {
    Screen a;
    a.Color(1, 20, 30, 40).Color(2, 20, 30, 40).Color(3, 63, 63, 63).Fill(0, 0, 320, 200, 1);
    Screen b = a;
    b.Fill(0, 0, 160, 200, 2).Fill(10, 10, 5, 5, 3);
    all.push_back({"one colour at two indices", {a, b}});
  }
  // All 256 colours changed on a screen with unchanged pixels too: no index is left to be
  // see-through.
  {
    Screen a = Noise(256, 10);
    Screen b = a;
    for (int i = 0; i < 256; ++i) b.pixels[static_cast<size_t>(i)] = static_cast<uint8_t>(255 - i);
    for (int i = 0; i < 256; ++i)
      b.pixels[static_cast<size_t>(kWidth + i)] = static_cast<uint8_t>(i);
    all.push_back({"every index changed among unchanged pixels", {a, b}});
  }
  return all;
}

TEST_F(GifRecorderTest, EveryScreenDecodesAsFedWhateverTheEncoderMakesOfIt) {
  for (const ScreenSequence& sequence : Sequences()) {
    SCOPED_TRACE(sequence.name);
    auto recorder = Start();
    for (const Screen& screen : sequence.screens) {
      recorder->AddFrame(screen.pixels.data(), screen.dac.data(), 1);
    }
    EXPECT_TRUE(recorder->Finish());
    const DecodedGif gif = Decode();
    ASSERT_EQ(gif.frames.size(), sequence.screens.size());
    for (size_t i = 0; i < gif.frames.size(); ++i) {
      SCOPED_TRACE("frame " + std::to_string(i));
      ExpectShows(gif.frames[i], sequence.screens[i]);
    }
  }
}

TEST_F(GifRecorderTest, TheFinishedFileIsPutInPlaceWholeKeepingItsModeAndItsNames) {
  // The first screen shows 100 colours; the later ones, more often, 40 of them: once the show is
  // over the file is written again with those first in its table, and renamed over the first.
  std::vector<Screen> screens{Noise(100, 21)};
  for (uint32_t i = 0; i < 6; ++i) {
    Screen next = screens.back();
    uint32_t seed = 22 + i;
    for (int y = 40; y < 100; ++y) {
      for (int x = 40; x < 140; ++x) {
        seed = seed * 1103515245u + 12345u;
        next.pixels[static_cast<size_t>(y * kWidth + x)] =
            static_cast<uint8_t>(60 + (seed >> 16) % 40);
      }
    }
    screens.push_back(next);
  }
  auto record = [&screens](const std::string& path) {
    std::string error;
    auto recorder = host::StartRecorder(path, {}, error);
    ASSERT_NE(recorder, nullptr) << error;
    for (const Screen& screen : screens)
      recorder->AddFrame(screen.pixels.data(), screen.dac.data(), 1);
    EXPECT_TRUE(recorder->Finish());
  };
  auto names = [](const std::string& dir) {
    std::vector<std::string> all;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      all.push_back(entry.path().filename());
    std::sort(all.begin(), all.end());
    return all;
  };
  struct Case {
    const char* name;
    std::function<void(const std::string& dir)> before;  // what stands in dir first
    std::string record;                                  // the name recorded to
    std::vector<std::string> files;                      // what stands after
    std::string shown;                                   // the name whose file decodes as fed
  };
  const std::vector<Case> cases = {
      {"a new file", [](const std::string&) {}, "show.gif", {"show.gif"}, "show.gif"},
      {"a file that was there, mode 0640",
       [](const std::string& dir) {
         testsupport::WriteFile(dir + "/show.gif", std::string("old"));
         ::chmod((dir + "/show.gif").c_str(), 0640);
       },
       "show.gif",
       {"show.gif"},
       "show.gif"},
      {"through a link",
       [](const std::string& dir) {
         ASSERT_EQ(::symlink("real.gif", (dir + "/show.gif").c_str()), 0);
       },
       "show.gif",
       {"real.gif", "show.gif"},
       "real.gif"},
      {"a file of two names",
       [](const std::string& dir) {
         testsupport::WriteFile(dir + "/show.gif", std::string("old"));
         ASSERT_EQ(::link((dir + "/show.gif").c_str(), (dir + "/other.gif").c_str()), 0);
       },
       "show.gif",
       {"other.gif", "show.gif"},
       "other.gif"},
  };
  int64_t reorderedSize = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    c.before(dir.path());
    struct stat before {};
    const bool existed = ::stat((dir / c.record).c_str(), &before) == 0;
    record(dir / c.record);
    EXPECT_EQ(names(dir.path()), c.files);  // nothing left beside it
    DecodedGif gif;
    std::string error;
    ASSERT_TRUE(ReadGif(dir / c.shown, gif, error)) << error;
    ASSERT_EQ(gif.frames.size(), screens.size());
    ExpectShows(gif.frames.back(), screens.back());
    struct stat after {};
    ASSERT_EQ(::lstat((dir / c.record).c_str(), &after), 0);
    if (existed) {
      EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
    }
    const int64_t size = testsupport::ReadFile(dir / c.shown).size();
    if (std::string(c.name) == "a new file") reorderedSize = size;
    if (std::string(c.name) == "through a link") {
      EXPECT_TRUE(S_ISLNK(after.st_mode));
      EXPECT_EQ(size, reorderedSize);
    }
    if (std::string(c.name) == "a file of two names") {
      // Both names still name one file, as it was written: renaming would part them.
      struct stat other {};
      ASSERT_EQ(::stat((dir / "other.gif").c_str(), &other), 0);
      EXPECT_EQ(other.st_ino, after.st_ino);
      EXPECT_GT(size, reorderedSize);
    }
  }
}

TEST_F(GifRecorderTest, AFrameOfFewChangedPixelsTakesFewBytes) {
  // Before, the changed rectangle was written whole in 8-bit codes: here 300 x 180 pixels of
  // noise, tens of kilobytes for the ten pixels that changed.
  Screen base = Noise(200, 11);
  Screen next = base;
  for (int i = 0; i < 10; ++i) {
    next.pixels[static_cast<size_t>((10 + i * 18) * kWidth + 10 + i * 30)] ^= 1;
  }
  auto recorder = Start();
  recorder->AddFrame(base.pixels.data(), base.dac.data(), 1);
  recorder->Finish();
  const int64_t first = testsupport::ReadFile(path_).size();
  recorder = Start();
  recorder->AddFrame(base.pixels.data(), base.dac.data(), 1);
  recorder->AddFrame(next.pixels.data(), next.dac.data(), 1);
  recorder->Finish();
  const int64_t both = testsupport::ReadFile(path_).size();
  EXPECT_LT(both - first, 1000);
  const DecodedGif gif = Decode();
  ASSERT_EQ(gif.frames.size(), 2u);
  ExpectShows(gif.frames[1], next);
}

TEST_F(GifRecorderTest, IdenticalFramesMergeIntoOneThatKeepsTheirTime) {
  Screen still, next;
  still.Color(1, 63, 63, 63).Fill(0, 0, 10, 10, 1);
  next = still;
  next.Fill(50, 50, 10, 10, 1);
  auto recorder = Start();
  for (int i = 0; i < 5; ++i) recorder->AddFrame(still.pixels.data(), still.dac.data(), 1);
  recorder->AddFrame(still.pixels.data(), still.dac.data(), 3);
  recorder->AddFrame(next.pixels.data(), next.dac.data(), 1);
  recorder->Finish();

  const DecodedGif gif = Decode();
  ASSERT_EQ(gif.frames.size(), 2u);
  EXPECT_EQ(gif.frames[0].delay, EndCentiseconds(8));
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
  recorder->AddFrame(still.pixels.data(), still.dac.data(), 65536);
  recorder->AddFrame(last.pixels.data(), last.dac.data(), 1);
  recorder->Finish();

  const DecodedGif gif = Decode();
  ASSERT_GE(gif.frames.size(), 3u);
  int64_t stillTime = 0;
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
  Start()->Finish();
  const DecodedGif gif = Decode();
  ASSERT_EQ(gif.frames.size(), 1u);
  ExpectShows(gif.frames[0], Screen{});
}

TEST_F(GifRecorderTest, APathThatCannotBeCreatedIsRefusedWithItsReason) {
  std::string error;
  EXPECT_EQ(host::StartRecorder(dir_ / "missing/show.gif", {}, error), nullptr);
  EXPECT_NE(error.find("missing/show.gif"), std::string::npos) << error;
  EXPECT_NE(error.find("No such file"), std::string::npos) << error;
}

TEST_F(GifRecorderTest, ARecordingOverAFileTheProgramReadsIsRefusedAndLeavesItAlone) {
  const std::string archive = dir_ / "data.qpk";
  testsupport::WriteFile(archive, std::string("QPK archive"));
  std::string error;
  EXPECT_EQ(host::StartRecorder(archive, {archive}, error), nullptr);
  EXPECT_NE(error.find("data.qpk"), std::string::npos) << error;
  const auto bytes = testsupport::ReadFile(archive);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "QPK archive");
  // Another file beside it records as usual.
  EXPECT_NE(host::StartRecorder(dir_ / "show.gif", {archive}, error), nullptr) << error;
}

TEST_F(GifRecorderTest, AFailedWriteIsReportedOnceAndTheShowGoesOn) {
  std::string error;
  auto recorder = host::StartRecorder("/dev/full", {}, error);
  ASSERT_NE(recorder, nullptr) << error;
  Screen screen;
  ::testing::internal::CaptureStderr();
  for (int i = 0; i < 50; ++i) {
    screen.Fill(0, 0, 320, 200, static_cast<uint8_t>(i * 37));
    recorder->AddFrame(screen.pixels.data(), screen.dac.data(), 1);
  }
  EXPECT_FALSE(recorder->Finish());
  recorder.reset();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "Recording to /dev/full failed: No space left on device\n");
}

}  // namespace
