// The show's run as a timeline in the user's hands: a display whose time controls pause the
// show, move it back and forth and type keys plays, from every moment on, what a straight run
// of the timeline's key script plays, frame for frame. The display here follows a script of its
// own over a wall clock that moves only while the PC sleeps on it, so the real clock's show
// passes in a blink.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cartoon/program.h"
#include "host/display.h"
#include "host/wall_clock.h"
#include "pc/pc.h"
#include "pc/settings.h"
#include "testsupport/fixtures.h"
#include "testsupport/picture_reader.h"
#include "testsupport/show_archive.h"

namespace {

using host::TimeRequest;

constexpr int64_t kNoonMicroseconds = 12LL * 3600 * 1000000;

// A wall clock that moves only by the sleeps of the display.
class SleepOnlyWall : public host::Clock {
 public:
  int64_t LocalMicrosecondsOfDay() override { return now_ % (86400LL * 1000000); }
  void SleepMicroseconds(int64_t microseconds) override {
    if (microseconds > 0) now_ += microseconds;
  }

 private:
  int64_t now_ = kNoonMicroseconds;
};

// A display with time controls whose user acts on the moments it is told of: each step waits
// for a moment that it accepts, then asks for its requests and types its keys.
class ScriptedDisplay : public host::Display {
 public:
  struct Step {
    std::function<bool(const host::Moment&)> when;
    std::vector<TimeRequest> requests;
    std::vector<uint16_t> keys;
  };

  ScriptedDisplay(std::shared_ptr<SleepOnlyWall> wall, std::vector<Step> steps)
      : wall_(std::move(wall)), steps_(std::move(steps)) {}

  void Show(const host::ScreenState&) override {}
  bool Poll(const std::function<void(uint16_t key)>& pushKey) override {
    for (const uint16_t key : std::exchange(keys_, {})) pushKey(key);
    return true;
  }
  void Sleep(int timeoutMs) override { wall_->SleepMicroseconds(int64_t{timeoutMs} * 1000); }
  void ShowMoment(const host::Moment& moment) override {
    moments.push_back(moment);
    if (next_ < steps_.size() && steps_[next_].when(moment)) {
      const Step& step = steps_[next_++];
      requests_.insert(requests_.end(), step.requests.begin(), step.requests.end());
      keys_.insert(keys_.end(), step.keys.begin(), step.keys.end());
    }
  }
  std::vector<TimeRequest> TakeTimeRequests() override { return std::exchange(requests_, {}); }

  bool Done() const { return next_ == steps_.size(); }
  std::vector<host::Moment> moments;

 private:
  std::shared_ptr<SleepOnlyWall> wall_;
  std::vector<Step> steps_;
  size_t next_ = 0;
  std::vector<TimeRequest> requests_;
  std::vector<uint16_t> keys_;
};

void PlayTheShow() {
  const std::unique_ptr<cartoon::Program> program = cartoon::Program::Create();
  program->Run();
}

std::function<bool(const host::Moment&)> PlayingAt(uint64_t tick) {
  return [tick](const host::Moment& m) { return !m.paused && m.tick >= tick; };
}
std::function<bool(const host::Moment&)> PausedAt(uint64_t tick) {
  return [tick](const host::Moment& m) { return m.paused && m.tick == tick; };
}
std::function<bool(const host::Moment&)> Paused() {
  return [](const host::Moment& m) { return m.paused; };
}

constexpr uint16_t kQ = 0x1071;
constexpr uint16_t kEnter = 0x1C0D;

struct TimelineRun {
  std::vector<host::Moment> moments;  // every moment the display was told
  bool done = false;                  // the display's script ran to its end
};

// Plays the show in the directory on the real clock over a wall that moves only by sleeps, with
// the display's script, recording from tick recordFrom into record.
TimelineRun PlayWithTimeControls(const std::string& keys, std::vector<ScriptedDisplay::Step> steps,
                                 const std::string& record, uint64_t recordFrom) {
  auto wall = std::make_shared<SleepOnlyWall>();
  auto display = std::make_shared<ScriptedDisplay>(wall, std::move(steps));
  pc::EmulatedPcOptions options;
  options.virtualClock = false;
  options.wallClock = wall;
  options.display = display;
  options.keys = keys;
  options.record = record;
  options.recordFrom = recordFrom;
  options.echoToStdout = false;
  pc::RunEmulatedPc(options, PlayTheShow);
  return {display->moments, display->Done()};
}

// A straight run of the timeline told last: its start and its keys on the virtual clock.
void PlayStraight(const host::Moment& last, const std::string& record, uint64_t recordFrom) {
  const auto clock = pc::ParseClockSetting(last.clock);
  ASSERT_TRUE(clock && clock->virtualClock) << last.clock;
  pc::EmulatedPcOptions options;
  options.startCentiseconds = clock->startCentiseconds;
  options.keys = last.keys;
  options.record = record;
  options.recordFrom = recordFrom;
  options.echoToStdout = false;
  pc::RunEmulatedPc(options, PlayTheShow);
  pc::StartEmulatedPc(pc::EmulatedPcOptions{});  // completes the recording
}

// Decoded frame for frame: the same pictures for the same times.
void ExpectTheSameRecording(const std::string& a, const std::string& b) {
  testsupport::DecodedGif first, second;
  std::string error;
  ASSERT_TRUE(testsupport::ReadGif(a, first, error, /*keepScreens=*/false)) << error;
  ASSERT_TRUE(testsupport::ReadGif(b, second, error, /*keepScreens=*/false)) << error;
  ASSERT_GT(first.frames.size(), 5u);
  ASSERT_EQ(first.frames.size(), second.frames.size());
  for (size_t i = 0; i < first.frames.size(); ++i) {
    EXPECT_EQ(first.frames[i].screenHash, second.frames[i].screenHash) << "frame " << i;
    EXPECT_EQ(first.frames[i].delay, second.frames[i].delay) << "frame " << i;
  }
}

TEST(Timeline,
     KeysTypedAfterAMoveBackReplaceTheOldFutureAndThePlayIsTheCombinedScriptsStraightRun) {
  const testsupport::TempWorkDir dir;
  testsupport::WriteFile(dir / "data.qpk", testsupport::ShowArchive());
  // The old timeline ends the closing scene with x at 1900; after the move back to 500, q is
  // typed at 600: it stays in the buffer and ends the closing scene at its first frame, and x
  // is gone. Enter at 2100 ends the closing line.
  const TimelineRun run =
      PlayWithTimeControls("0:enter,1900:x",
                           {
                               {PlayingAt(1000), {{TimeRequest::Kind::kPause}}, {}},
                               {Paused(), {{TimeRequest::Kind::kMoveTo, 500}}, {}},
                               {PausedAt(500), {{TimeRequest::Kind::kPlay}}, {}},
                               {PlayingAt(600), {}, {kQ}},
                               {PlayingAt(2100), {}, {kEnter}},
                           },
                           dir / "moved.gif", 1100);
  ASSERT_TRUE(run.done);
  const host::Moment& last = run.moments.back();
  // Each typed key enters with the tick after the one it was typed at.
  const auto keys = pc::ParseKeyScript(last.keys);
  ASSERT_TRUE(keys) << last.keys;
  ASSERT_EQ(keys->size(), 3u) << last.keys;
  EXPECT_EQ((*keys)[0], (pc::ScriptedKey{0, kEnter}));
  EXPECT_EQ((*keys)[1].key, kQ);
  EXPECT_GT((*keys)[1].tick, 600u);
  EXPECT_LT((*keys)[1].tick, 610u);
  EXPECT_EQ((*keys)[2].key, kEnter);
  EXPECT_GT((*keys)[2].tick, 2100u);

  PlayStraight(last, dir / "straight.gif", 1100);
  ExpectTheSameRecording(dir / "moved.gif", dir / "straight.gif");
}

TEST(Timeline, AMovePastTheEndOfTheRunLandsOnItsLastFrameAndStepsGoBothWays) {
  const testsupport::TempWorkDir dir;
  testsupport::WriteFile(dir / "data.qpk", testsupport::ShowArchive());
  // The script ends the program at tick 1900; a move to 5000 finds the run over and stands at
  // the last moment it waited, the tick before.
  const TimelineRun run =
      PlayWithTimeControls("0:enter,1900:x,1900:enter",
                           {
                               {PlayingAt(100), {{TimeRequest::Kind::kPause}}, {}},
                               {Paused(), {{TimeRequest::Kind::kMoveTo, 5000}}, {}},
                               {PausedAt(1899), {{TimeRequest::Kind::kStepFrames, -1}}, {}},
                               {PausedAt(1898), {{TimeRequest::Kind::kStepSeconds, -2}}, {}},
                               {PausedAt(1862), {{TimeRequest::Kind::kStepFrames, 3}}, {}},
                               {PausedAt(1865), {{TimeRequest::Kind::kPlay}}, {}},
                           },
                           "", 0);
  EXPECT_TRUE(run.done);
}

TEST(Timeline, KeysTypedWithoutAMoveJoinTheScriptsKeysAndThePlayIsTheirStraightRun) {
  const testsupport::TempWorkDir dir;
  testsupport::WriteFile(dir / "data.qpk", testsupport::ShowArchive());
  // q ends the closing scene at its first frame; the closing line then reads q and the
  // script's x and Enter.
  const TimelineRun run = PlayWithTimeControls("0:enter,1900:x,1900:enter",
                                               {{PlayingAt(300), {}, {kQ}}}, dir / "typed.gif", 0);
  ASSERT_TRUE(run.done);
  const host::Moment& last = run.moments.back();
  const auto keys = pc::ParseKeyScript(last.keys);
  ASSERT_TRUE(keys) << last.keys;
  ASSERT_EQ(keys->size(), 4u) << last.keys;
  EXPECT_EQ((*keys)[1].key, kQ);
  EXPECT_EQ((*keys)[2], (pc::ScriptedKey{1900, 0x2D78}));
  PlayStraight(last, dir / "straight.gif", 0);
  ExpectTheSameRecording(dir / "typed.gif", dir / "straight.gif");
}

}  // namespace
