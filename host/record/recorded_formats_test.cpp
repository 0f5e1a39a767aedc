// The real program records its show as WebP, MP4 and WebM, headless on the virtual clock over
// the test show's archive; each recording is decoded by its format's own decoder and compared,
// frame by frame, with a GIF recording of the same run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/files.h"
#include "testsupport/picture_reader.h"
#include "testsupport/process.h"
#include "testsupport/show_archive.h"
#include "testsupport/video_reader.h"

namespace {

using testsupport::DecodedGif;
using testsupport::TempDir;

// The closing scene of the test show starts at tick 1634; a key at 1800 ends it.
constexpr const char* kShowKeys = "0:enter,1800:x,1801:enter";

// The BIOS timer: a tick is 65536 / 1193182 s.
constexpr int64_t kTickUnits = 65536;
constexpr int64_t kUnitsPerSecond = 1193182;

// A sanitizer build encodes and decodes video many times slower: where a test asks, it records the
// show's first half minute only (of the GIF as well), the frames it compares being as many there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSlowBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSlowBuild = true;
#else
constexpr bool kSlowBuild = false;
#endif
#else
constexpr bool kSlowBuild = false;
#endif

testsupport::RunOptions RecordingOptions(const TempDir& dir, const std::string& record,
                                         const std::string& scale = "",
                                         bool shortWhenSlow = false) {
  testsupport::RunOptions options;
  options.directory = dir.path();
  options.env = {{"CARTOON_DISPLAY", "none"},
                 {"CARTOON_CLOCK", "virtual"},
                 {"CARTOON_KEYS", kShowKeys},
                 {"CARTOON_RECORD", record}};
  if (scale.empty()) {
    options.unsetEnv = {"CARTOON_RECORD_SCALE"};
  } else {
    options.env["CARTOON_RECORD_SCALE"] = scale;
  }
  if (kSlowBuild && shortWhenSlow) options.env["CARTOON_RECORD_TO"] = "546";
  options.timeoutSeconds = 300;
  return options;
}

testsupport::RunResult Record(const TempDir& dir, const std::string& name,
                              const std::string& scale = "", bool shortWhenSlow = false) {
  if (!testsupport::FileExists(dir / "data.qpk")) {
    testsupport::WriteFile(dir / "data.qpk", testsupport::ShowArchive());
  }
  return testsupport::Run(CARTOON_BINARY, {},
                          RecordingOptions(dir, dir / name, scale, shortWhenSlow));
}

// A GIF recording with each frame's start in ticks: the delays are the differences of rounded
// end times, so each end rounds back to its tick.
struct Timeline {
  DecodedGif gif;
  std::vector<int64_t> startTicks;
  int64_t endTick = 0;
};

Timeline ReadTimeline(const std::string& path) {
  Timeline timeline;
  std::string error;
  EXPECT_TRUE(testsupport::ReadGif(path, timeline.gif, error)) << error;
  int64_t centiseconds = 0;
  auto tickAt = [](int64_t cs) {
    return std::llround(static_cast<double>(cs) * kUnitsPerSecond / (100.0 * kTickUnits));
  };
  for (const auto& frame : timeline.gif.frames) {
    timeline.startTicks.push_back(tickAt(centiseconds));
    centiseconds += frame.delay;
  }
  timeline.endTick = tickAt(centiseconds);
  return timeline;
}

// The start of a tick in whole milliseconds, rounded to nearest.
int64_t MillisecondsAt(int64_t tick) {
  return (tick * kTickUnits * 1000 + kUnitsPerSecond / 2) / kUnitsPerSecond;
}

// How far picture (scaled by scaleX x scaleY) is from screen: the PSNR over its RGB components.
double Psnr(const testsupport::RgbPicture& picture, const testsupport::RgbPicture& screen,
            int scaleX, int scaleY) {
  double sum = 0;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const uint32_t a = picture.At(x, y), b = screen.At(x / scaleX, y / scaleY);
      for (int shift = 0; shift <= 16; shift += 8) {
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        sum += d * d;
      }
    }
  }
  const double mse = sum / (3.0 * picture.width * picture.height);
  return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// The first pixel of picture that is not screen's, scaled, as "(x, y) is RRGGBB, not RRGGBB".
std::string FirstDifference(const testsupport::RgbPicture& picture,
                            const testsupport::RgbPicture& screen, int scaleX, int scaleY) {
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      if (picture.At(x, y) != screen.At(x / scaleX, y / scaleY)) {
        char text[80];
        std::snprintf(text, sizeof text, "(%d, %d) is %06x, not %06x", x, y, picture.At(x, y),
                      screen.At(x / scaleX, y / scaleY));
        return text;
      }
    }
  }
  return "";
}

TEST(RecordedFormats, AWebpShowsEveryFrameOfTheGifPixelForPixelAtItsMillisecond) {
  struct Case {
    const char* scale;
    int scaleX, scaleY;
  };
  const std::vector<Case> cases = {{"", 1, 1}, {"2x3", 2, 3}};
  TempDir dir;
  ASSERT_EQ(Record(dir, "show.gif").exitCode, 0);
  const Timeline expected = ReadTimeline(dir / "show.gif");
  ASSERT_GT(expected.gif.frames.size(), 100u);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("scale ") + c.scale);
    const auto run = Record(dir, "show.WebP", c.scale);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    testsupport::WebpReader webp;
    std::string error;
    ASSERT_TRUE(webp.Open(dir / "show.WebP", error)) << error;
    EXPECT_EQ(webp.width(), 320 * c.scaleX);
    EXPECT_EQ(webp.height(), 200 * c.scaleY);
    EXPECT_EQ(webp.loopCount(), 0);
    // libwebp joins frames that look the same (the GIF keeps the show's every tick): at each
    // GIF frame's start, the WebP's frame then shown is that screen, pixel for pixel.
    testsupport::WebpFrame frame;
    ASSERT_TRUE(webp.Next(frame));
    int frames = 1;
    for (size_t i = 0; i < expected.gif.frames.size(); ++i) {
      const int at = static_cast<int>(MillisecondsAt(expected.startTicks[i]));
      while (frame.end <= at) {
        ASSERT_TRUE(webp.Next(frame)) << "frame " << i << " at " << at << " ms";
        ++frames;
        // Each frame starts at a tick's millisecond, as a GIF frame does.
        ASSERT_EQ(frame.start, at) << "frame " << i;
      }
      ASSERT_TRUE(frame.opaque) << "frame " << i;
      ASSERT_EQ(FirstDifference(frame.picture, expected.gif.frames[i].screen, c.scaleX, c.scaleY),
                "")
          << "frame " << i << " at " << at << " ms";
    }
    EXPECT_FALSE(webp.Next(frame));
    EXPECT_EQ(frame.end, MillisecondsAt(expected.endTick));
    EXPECT_EQ(frames, webp.frameCount());
  }
}

TEST(RecordedFormats, AGifTakesTheScaleAndAtOneIsByteForByteTheGifOfNoScale) {
  TempDir dir;
  ASSERT_EQ(Record(dir, "show.gif").exitCode, 0);
  ASSERT_EQ(Record(dir, "one.GIF", "1").exitCode, 0);
  EXPECT_EQ(testsupport::ReadFile(dir / "one.GIF"), testsupport::ReadFile(dir / "show.gif"));
  const Timeline expected = ReadTimeline(dir / "show.gif");

  const auto run = Record(dir, "big.gif", "3x2");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const Timeline big = ReadTimeline(dir / "big.gif");
  EXPECT_EQ(big.gif.width, 960);
  EXPECT_EQ(big.gif.height, 400);
  ASSERT_EQ(big.gif.frames.size(), expected.gif.frames.size());
  for (size_t i = 0; i < expected.gif.frames.size(); ++i) {
    ASSERT_EQ(big.gif.frames[i].delay, expected.gif.frames[i].delay) << "frame " << i;
    ASSERT_EQ(FirstDifference(big.gif.frames[i].screen, expected.gif.frames[i].screen, 3, 2), "")
        << "frame " << i;
  }
}

// A video against the GIF of the same run: its shape, and every frame at its tick's time and
// within the format's tolerance.
struct VideoCase {
  const char* name;
  const char* scale;
  const char* codec;
  const char* profile;
  int width, height;
  int sarNum, sarDen;
};

void ExpectTheGifsFrames(const std::string& path, const Timeline& expected, const VideoCase& c) {
  testsupport::VideoReader video;
  std::string error;
  ASSERT_TRUE(video.Open(path, error)) << error;
  const testsupport::VideoInfo& info = video.info();
  EXPECT_EQ(info.codec, c.codec);
  EXPECT_EQ(info.profile, c.profile);
  EXPECT_EQ(info.pixelFormat, "yuv444p");
  EXPECT_EQ(info.colorSpace, "bt709");
  EXPECT_EQ(info.colorRange, "tv");
  EXPECT_EQ(info.width, c.width);
  EXPECT_EQ(info.height, c.height);
  // The 4:3 of the screen: exactly where the format keeps a sample aspect ratio (MP4), else to
  // the display's whole pixel (WebM keeps a display width).
  if (std::string(c.name).ends_with(".mp4") || std::string(c.name).ends_with(".MP4")) {
    EXPECT_EQ(info.sarNum, c.sarNum);
    EXPECT_EQ(info.sarDen, c.sarDen);
  }
  ASSERT_GT(info.sarDen, 0);
  EXPECT_NEAR(static_cast<double>(c.width) * info.sarNum / info.sarDen, c.height * 4.0 / 3.0, 0.5);
  const int scaleX = c.width / 320, scaleY = c.height / 200;
  // The frame's start in seconds, pts x num / den, against tick x 65536 / 1193182: exactly where
  // the time base allows it (MP4's), otherwise within half a millisecond (WebM's milliseconds).
  // Both products stay far below 2^63 for a show of minutes.
  auto expectStartsAt = [&](const testsupport::VideoFrame& frame, int64_t tick) {
    if (info.timeBaseDen % kUnitsPerSecond == 0 || kUnitsPerSecond % info.timeBaseDen == 0) {
      EXPECT_EQ(frame.pts * info.timeBaseNum * kUnitsPerSecond,
                tick * kTickUnits * info.timeBaseDen)
          << "pts " << frame.pts;
    }
    const double seconds = static_cast<double>(frame.pts) * static_cast<double>(info.timeBaseNum) /
                           static_cast<double>(info.timeBaseDen);
    EXPECT_NEAR(seconds * 1000, static_cast<double>(MillisecondsAt(tick)), 0.5 + 1e-6);
  };
  auto startOf = [&](const testsupport::VideoFrame& frame) {
    return static_cast<double>(frame.pts) * static_cast<double>(info.timeBaseNum) /
           static_cast<double>(info.timeBaseDen);
  };
  // A frame for every change the GIF shows (libavcodec's frames, like libwebp's, join the ticks
  // whose screens look the same); at each GIF frame's start, the video's frame then shown is that
  // screen within the tolerance.
  testsupport::VideoFrame shown, next;
  ASSERT_TRUE(video.Next(shown)) << video.error();
  bool more = video.Next(next);
  expectStartsAt(shown, 0);
  size_t frames = 1, changes = 0;
  double lowest = 99;
  for (size_t i = 0; i < expected.gif.frames.size(); ++i) {
    const int64_t tick = expected.startTicks[i];
    if (i == 0 || expected.gif.frames[i].screenHash != expected.gif.frames[i - 1].screenHash) {
      ++changes;
    }
    const double at = static_cast<double>(tick) * kTickUnits / kUnitsPerSecond;
    while (more && startOf(next) <= at + 0.0005) {
      SCOPED_TRACE("frame " + std::to_string(frames) + " of the video");
      expectStartsAt(next, tick);
      std::swap(shown, next);
      more = video.Next(next);
      ++frames;
    }
    const double psnr = Psnr(shown.picture, expected.gif.frames[i].screen, scaleX, scaleY);
    lowest = std::min(lowest, psnr);
    ASSERT_GE(psnr, 40.0) << "the GIF's frame " << i << " at tick " << tick;
  }
  EXPECT_FALSE(more);
  EXPECT_EQ(video.error(), "");
  EXPECT_EQ(frames, changes);
  std::printf("%s: %zu frames, the lowest PSNR %.1f dB\n", c.name, frames, lowest);
}

TEST(RecordedFormats, AVideoShowsEveryFrameOfTheGifAbove40DbFromItsTicksTime) {
  const std::vector<VideoCase> cases = {
      // 1600 x 1200: square pixels at the screen's 4:3.
      {"show.mp4", "", "h264", "High 4:4:4 Predictive", 1600, 1200, 1, 1},
      {"show.webm", "", "vp9", "Profile 1", 1600, 1200, 1, 1},
      // 320 x 200 as the memory holds it, each pixel flagged 5/6 as wide as tall: 4:3 again.
      {"small.MP4", "1", "h264", "High 4:4:4 Predictive", 320, 200, 5, 6},
      {"small.webm", "1x1", "vp9", "Profile 1", 320, 200, 5, 6},
  };
  TempDir dir;
  ASSERT_EQ(Record(dir, "show.gif", "", true).exitCode, 0);
  const Timeline expected = ReadTimeline(dir / "show.gif");
  for (const VideoCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto run = Record(dir, c.name, c.scale, true);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    ExpectTheGifsFrames(dir / c.name, expected, c);
  }
}

// The MP4's groups of pictures are encoded side by side and written in order: the file must not
// depend on which encoder ended first, its decode times run on across the groups, and every frame
// stays at its time and above 40 dB. Our own show has groups enough (the test show has fewer
// frames than one).
TEST(RecordedFormats, AnMp4OfManyGroupsIsTheSameEveryRunAndShowsEveryFrameAtItsTime) {
  constexpr size_t kGroup = 182;
  TempDir dir;
  testsupport::WriteFile(dir / "data.qpk", testsupport::ReadFile(SHOW_ARCHIVE));
  ASSERT_EQ(Record(dir, "show.gif", "", true).exitCode, 0);
  for (const char* name : {"first.mp4", "second.mp4"}) {
    const auto run = Record(dir, name, "", true);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
  }
  EXPECT_EQ(testsupport::ReadFile(dir / "second.mp4"), testsupport::ReadFile(dir / "first.mp4"));
  ExpectTheGifsFrames(dir / "first.mp4", ReadTimeline(dir / "show.gif"),
                      {"first.mp4", "", "h264", "High 4:4:4 Predictive", 1600, 1200, 1, 1});

  std::vector<testsupport::VideoPacket> packets;
  std::string error;
  ASSERT_TRUE(testsupport::ReadVideoPackets(dir / "first.mp4", packets, error)) << error;
  ASSERT_GT(packets.size(), 2 * kGroup);
  std::vector<int64_t> shown;
  for (size_t i = 0; i < packets.size(); ++i) {
    SCOPED_TRACE("packet " + std::to_string(i));
    if (i % kGroup == 0) {
      EXPECT_TRUE(packets[i].key);
    }
    EXPECT_LE(packets[i].dts, packets[i].pts);
    if (i > 0) {
      EXPECT_GT(packets[i].dts, packets[i - 1].dts);
    }
    shown.push_back(packets[i].pts);
  }
  // Each group is whole: what its key frame starts is shown after everything before it.
  for (size_t start = kGroup; start < packets.size(); start += kGroup) {
    const auto before = std::max_element(shown.begin(), shown.begin() + start);
    const auto after = std::min_element(shown.begin() + start, shown.end());
    EXPECT_LT(*before, *after) << "the group at packet " << start;
  }
}

TEST(RecordedFormats, AFullDiskEndsEveryFormatWithSeventyThreeAfterTheShowAndOneLine) {
  for (const char* name : {"full.webp", "full.mp4", "full.webm"}) {
    SCOPED_TRACE(name);
    TempDir dir;
    ASSERT_EQ(::symlink("/dev/full", (dir / name).c_str()), 0);
    const auto run = Record(dir, name);
    EXPECT_EQ(run.exitCode, 73) << run.err;
    EXPECT_EQ(run.err, "Recording to " + (dir / name) + " failed: No space left on device\n");
    // The show went on to its end: the closing Enter was read.
    EXPECT_NE(run.out.find("[OK]"), std::string::npos) << run.out;
  }
}

// A video opens its file as the GIF does: a name of the archive is refused, the archive left as
// it was, and what the opening made for it goes again.
TEST(RecordedFormats, ARecordingNamingTheArchiveIsRefusedBeforeAnythingIsWritten) {
  struct Case {
    const char* what;
    bool hard;     // a hard link to data.qpk, else a symbolic one
    bool archive;  // the archive is there
  };
  const Case cases[] = {
      {"a link to it", false, true},
      {"a hard link to it", true, true},
      {"a dangling link to where the archive would be", false, false},
  };
  const testsupport::Bytes bytes = testsupport::ShowArchive();
  for (const char* name : {"show.mp4", "show.webm", "show.webp"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", " + name);
      TempDir dir;
      const std::string archive = dir / "data.qpk";
      const std::string record = dir / name;
      if (c.archive) testsupport::WriteFile(archive, bytes);
      ASSERT_EQ(
          c.hard ? ::link(archive.c_str(), record.c_str()) : ::symlink("data.qpk", record.c_str()),
          0);
      const auto run = testsupport::Run(CARTOON_BINARY, {}, RecordingOptions(dir, record));
      EXPECT_EQ(run.exitCode, 73);
      EXPECT_EQ(run.err, "The recording " + record + " cannot be written: " + record +
                             ": the program reads data.qpk\n");
      EXPECT_EQ(run.out, "");
      if (c.archive) {
        EXPECT_EQ(testsupport::ReadFile(archive), bytes);
      } else {
        EXPECT_FALSE(testsupport::FileExists(archive));
      }
    }
  }
}

TEST(RecordedFormats, AFileThatReachesItsLimitLeavesAVideoOfTheFramesBeforeIt) {
  TempDir whole;
  ASSERT_EQ(Record(whole, "show.gif").exitCode, 0);
  const Timeline expected = ReadTimeline(whole / "show.gif");
  for (const char* name : {"show.mp4", "show.webm"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(Record(whole, name).exitCode, 0);
    struct stat status {};
    ASSERT_EQ(::stat((whole / name).c_str(), &status), 0);
    TempDir dir;
    testsupport::WriteFile(dir / "data.qpk", testsupport::ShowArchive());
    // A file size limit of half the whole recording stands in for a full disk: writes past it
    // fail (EFBIG, its signal ignored).
    const std::string limit = std::to_string(status.st_size / 2 / 512);
    const auto run = testsupport::Run(
        "/bin/sh", {"-c", "ulimit -f " + limit + " && trap '' XFSZ && exec \"$0\"", CARTOON_BINARY},
        RecordingOptions(dir, dir / name));
    EXPECT_EQ(run.exitCode, 73) << run.err;
    EXPECT_EQ(run.err, "Recording to " + (dir / name) + " failed: File too large\n");
    // What was written before plays: the frames of the GIF at their times.
    testsupport::VideoReader video;
    std::string error;
    ASSERT_TRUE(video.Open(dir / name, error)) << error;
    const auto& info = video.info();
    testsupport::VideoFrame frame;
    size_t count = 0, at = 0;
    while (video.Next(frame)) {
      const int64_t tick =
          std::llround(static_cast<double>(frame.pts * info.timeBaseNum * kUnitsPerSecond) /
                       (static_cast<double>(info.timeBaseDen) * kTickUnits));
      while (at + 1 < expected.startTicks.size() && expected.startTicks[at + 1] <= tick) ++at;
      ASSERT_GE(Psnr(frame.picture, expected.gif.frames[at].screen, 5, 6), 40.0)
          << "frame " << count << " at tick " << tick;
      ++count;
    }
    EXPECT_GE(count, 2u);
    EXPECT_LT(at + 1, expected.startTicks.size());
  }
}

// The top-level boxes of an MP4 by their types, read by their sizes; "torn" where a box runs past
// the end of the file.
std::vector<std::string> TopLevelBoxes(const std::vector<unsigned char>& file) {
  std::vector<std::string> boxes;
  size_t at = 0;
  while (at < file.size()) {
    if (file.size() - at < 8) return boxes.push_back("torn"), boxes;
    uint64_t size = 0;
    for (int i = 0; i < 4; ++i) size = size << 8 | file[at + i];
    size_t head = 8;
    if (size == 1 && file.size() - at >= 16) {
      size = 0;
      for (int i = 8; i < 16; ++i) size = size << 8 | file[at + i];
      head = 16;
    }
    if (size < head || size > file.size() - at) return boxes.push_back("torn"), boxes;
    boxes.emplace_back(reinterpret_cast<const char*>(&file[at + 4]), 4);
    at += size;
  }
  return boxes;
}

TEST(RecordedFormats, AnMp4WhoseWriteFailsEndsAtItsLastWholeFragment) {
  TempDir whole;
  ASSERT_EQ(Record(whole, "show.mp4").exitCode, 0);
  struct stat status {};
  ASSERT_EQ(::stat((whole / "show.mp4").c_str(), &status), 0);
  struct Case {
    const char* what;
    int64_t limitBlocks;  // of 512 bytes, as ulimit -f counts
  };
  const std::vector<Case> cases = {
      {"inside the first fragment", 1},
      {"at a third of the recording", status.st_size / 3 / 512},
      {"at two thirds of the recording", status.st_size * 2 / 3 / 512},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    testsupport::WriteFile(dir / "data.qpk", testsupport::ShowArchive());
    const auto run = testsupport::Run(
        "/bin/sh",
        {"-c", "ulimit -f " + std::to_string(c.limitBlocks) + " && trap '' XFSZ && exec \"$0\"",
         CARTOON_BINARY},
        RecordingOptions(dir, dir / "cut.mp4"));
    EXPECT_EQ(run.exitCode, 73) << run.err;
    EXPECT_EQ(run.err, "Recording to " + (dir / "cut.mp4") + " failed: File too large\n");
    const auto file = testsupport::ReadFile(dir / "cut.mp4");
    const std::vector<std::string> boxes = TopLevelBoxes(file);
    if (c.limitBlocks == 1) {
      // No fragment was whole: nothing of the video is left to play.
      EXPECT_TRUE(file.empty()) << file.size() << " bytes";
      continue;
    }
    // The head, then whole fragments only: each a moof and its mdat.
    ASSERT_GE(boxes.size(), 4u);
    EXPECT_EQ(boxes[0], "ftyp");
    EXPECT_EQ(boxes[1], "moov");
    for (size_t i = 2; i < boxes.size(); ++i) {
      ASSERT_EQ(boxes[i], i % 2 == 0 ? "moof" : "mdat") << "box " << i;
    }
    EXPECT_EQ(boxes.size() % 2, 0u);
    EXPECT_LE(file.size(), static_cast<size_t>(c.limitBlocks) * 512);
  }
}

// The names in a folder, but for the show's archive.
std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.path().filename() != "data.qpk") names.push_back(entry.path().filename());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Runs the show with standard output into a pipe this test has filled, so that the program
// stands still at its first line ("Loading...") once the recording has been created (ready says
// when); calls meanwhile, then lets the program go on to its end and returns its exit code and
// error stream.
struct GatedRun {
  int exitCode = -1;
  std::string err;
};
template <typename Ready, typename Meanwhile>
GatedRun RunGated(const TempDir& dir, const std::string& record, Ready&& ready,
                  Meanwhile&& meanwhile) {
  int out[2], err[2];
  if (::pipe(out) != 0 || ::pipe(err) != 0) return {};
  // A pipe of one page, full but for a byte: "Loading..." cannot be written.
  ::fcntl(out[1], F_SETPIPE_SZ, 4096);
  const std::string fill(static_cast<size_t>(::fcntl(out[1], F_GETPIPE_SZ)) - 1, '.');
  if (::write(out[1], fill.data(), fill.size()) != static_cast<ssize_t>(fill.size())) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("CARTOON_DISPLAY", "none", 1);
    ::setenv("CARTOON_CLOCK", "virtual", 1);
    ::setenv("CARTOON_KEYS", kShowKeys, 1);
    ::setenv("CARTOON_RECORD", record.c_str(), 1);
    ::unsetenv("CARTOON_RECORD_SCALE");
    const int null = ::open("/dev/null", O_RDONLY);
    if (::chdir(dir.path().c_str()) != 0 || null < 0 || ::dup2(null, 0) < 0 ||
        ::dup2(out[1], 1) < 0 || ::dup2(err[1], 2) < 0) {
      ::_exit(127);
    }
    ::close(out[0]);
    ::close(err[0]);
    ::execl(CARTOON_BINARY, CARTOON_BINARY, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!ready() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  meanwhile();
  // Draining standard output lets the show go on.
  std::thread drain([fd = out[0]] {
    char buffer[4096];
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
  });
  GatedRun run;
  char buffer[4096];
  for (ssize_t n; (n = ::read(err[0], buffer, sizeof buffer)) > 0;) run.err.append(buffer, n);
  int status = 0;
  ::waitpid(pid, &status, 0);
  drain.join();
  ::close(out[0]);
  ::close(err[0]);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(RecordedFormats, AWebpWhoseDirectoryDisappearsEndsWithSeventyThreeAfterOneLine) {
  TempDir dir;
  testsupport::WriteFile(dir / "data.qpk", testsupport::ShowArchive());
  ASSERT_EQ(::mkdir((dir / "gone").c_str(), 0755), 0);
  const std::string record = dir / "gone/show.webp";
  // The file being written, beside the name, goes with its folder.
  const GatedRun run = RunGated(
      dir, record, [&] { return !NamesIn(dir / "gone").empty(); },
      [&] {
        const std::vector<std::string> names = NamesIn(dir / "gone");
        ASSERT_EQ(names.size(), 1u);
        ASSERT_EQ(::unlink((dir / "gone" + "/" + names[0]).c_str()), 0);
        ASSERT_EQ(::rmdir((dir / "gone").c_str()), 0);
      });
  EXPECT_EQ(run.exitCode, 73) << run.err;
  EXPECT_EQ(run.err, "Recording to " + record + " failed: No such file or directory\n");
}

TEST(RecordedFormats, AWebpTakesItsNameOnlyOnceCompleteAndLeavesNothingElse) {
  struct Case {
    const char* what;
    const char* before;  // the file at the name as the show starts; null for none
  };
  const std::vector<Case> cases = {{"a new name", nullptr}, {"over an old file", "old bytes"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    testsupport::WriteFile(dir / "data.qpk", testsupport::ShowArchive());
    const std::string record = dir / "show.webp";
    if (c.before != nullptr) testsupport::WriteFile(dir / "show.webp", c.before);
    const size_t atStart = c.before != nullptr ? 1 : 0;
    const GatedRun run = RunGated(
        dir, record, [&] { return NamesIn(dir.path()).size() > atStart; },
        [&] {
          // During the show the name holds what it held, and the recording is a file of its own
          // beside it.
          const std::vector<std::string> names = NamesIn(dir.path());
          ASSERT_EQ(names.size(), atStart + 1) << ::testing::PrintToString(names);
          if (c.before == nullptr) {
            EXPECT_FALSE(testsupport::FileExists(record));
          } else {
            const auto bytes = testsupport::ReadFile(record);
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.before);
          }
        });
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"show.webp"});
    testsupport::WebpReader webp;
    std::string error;
    ASSERT_TRUE(webp.Open(record, error)) << error;
    EXPECT_GT(webp.frameCount(), 1);
  }
}

// The show on the real clock, headless, started for a signal to end it.
pid_t StartTheShow(const TempDir& dir, const std::string& record) {
  testsupport::WriteFile(dir / "data.qpk", testsupport::ShowArchive());
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("CARTOON_DISPLAY", "none", 1);
    ::setenv("CARTOON_CLOCK", "real", 1);
    ::setenv("CARTOON_KEYS", kShowKeys, 1);
    ::setenv("CARTOON_RECORD", record.c_str(), 1);
    // At the screen's own size: four encoders of 1600 x 1200 at once hold the show behind its
    // clock on a busy machine (a show waits for an encoder eight frames behind), and what a
    // signal completes is the same at any size.
    ::setenv("CARTOON_RECORD_SCALE", "1", 1);
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) ::signal(s, SIG_DFL);
    if (::chdir(dir.path().c_str()) != 0 || !::freopen("/dev/null", "w", stdout)) ::_exit(127);
    ::execl(CARTOON_BINARY, CARTOON_BINARY, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return pid;
}

TEST(RecordedFormats, AnEndSignalCompletesEveryFormatAndThenEndsTheProgramAsTheSignalAsks) {
  struct Case {
    const char* name;
    int signal;
  };
  const std::vector<Case> cases = {
      {"show.webp", SIGINT}, {"show.mp4", SIGTERM}, {"show.webm", SIGHUP}, {"show.mp4", SIGINT}};
  // All at once: the test show's second picture comes at tick 126, seven seconds in.
  std::vector<std::unique_ptr<TempDir>> dirs;
  std::vector<pid_t> pids;
  for (const Case& c : cases) {
    dirs.push_back(std::make_unique<TempDir>());
    pids.push_back(StartTheShow(*dirs.back(), *dirs.back() / c.name));
  }
  std::this_thread::sleep_for(std::chrono::seconds(8));
  for (size_t i = 0; i < cases.size(); ++i) ::kill(pids[i], cases[i].signal);
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const TempDir& dir = *dirs[i];
    SCOPED_TRACE(std::string(c.name) + " " + ::strsignal(c.signal));
    int status = 0;
    ::waitpid(pids[i], &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WIFSIGNALED(status) ? WTERMSIG(status) : 0, c.signal);
    std::string error;
    int frames = 0;
    if (std::string(c.name).ends_with(".webp")) {
      testsupport::WebpReader webp;
      ASSERT_TRUE(webp.Open(dir / c.name, error)) << error;
      testsupport::WebpFrame frame;
      while (webp.Next(frame)) ++frames;
      // The frame standing when the signal came is there with the time it stood.
      EXPECT_GT(frame.end, frame.start);
    } else {
      testsupport::VideoReader video;
      ASSERT_TRUE(video.Open(dir / c.name, error)) << error;
      testsupport::VideoFrame frame;
      while (video.Next(frame)) ++frames;
      EXPECT_EQ(video.error(), "");
    }
    // Eight seconds of the show: its first two pictures.
    EXPECT_GE(frames, 2);
    // The recording alone, under its name: nothing of its making is left beside it.
    EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{c.name});
  }
}

}  // namespace
