// The PC's timer on the virtual clock and on the host's real one: the tick counter, the time of
// day and the waits for the next tick, across midnight and a wall clock set back or forward.
#include "clock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "emulated_pc.h"
#include "host/wall_clock.h"
#include "pc/pc.h"
#include "pc_testing.h"

namespace {

using pc_testing::Centiseconds;
using pc_testing::kNoon;
using pc_testing::StartHeadless;

TEST(Timer, CountsFloorOfTimeTimesTheTickRateFromMidnight) {
  const std::vector<std::pair<uint32_t, uint32_t>> cases = {
      {0, 0},
      {Centiseconds(0, 0, 0, 5), 0},
      {Centiseconds(0, 0, 0, 6), 1},  // a tick lasts 5.49 hundredths
      {Centiseconds(1, 0, 0, 0), 65543},
      {kNoon, 786521},
      {Centiseconds(23, 59, 59, 85), 1573039},
      // One day of ticks ends 0.15 s before midnight: the counter has already started again.
      {Centiseconds(23, 59, 59, 86), 0},
      {Centiseconds(23, 59, 59, 99), 2},
  };
  for (const auto& [start, ticks] : cases) {
    StartHeadless("", start);
    EXPECT_EQ(pc::TickCounter(), ticks) << start;
  }
}

TEST(Timer, VirtualClockStartsAtItsTimeOfDayAndMovesOneTickPerWait) {
  StartHeadless("", Centiseconds(7, 5, 3, 2));
  const pc::TimeOfDay start = pc::GetTimeOfDay();
  EXPECT_EQ(start.hours, 7);
  EXPECT_EQ(start.minutes, 5);
  EXPECT_EQ(start.seconds, 3);
  EXPECT_EQ(start.hundredths, 2);
  const uint32_t first = pc::TickCounter();
  for (uint32_t i = 1; i <= 40; ++i) {
    pc::WaitForTick();
    ASSERT_EQ(pc::TickCounter(), first + i);
    const pc::TimeOfDay t = pc::GetTimeOfDay();
    const uint32_t centiseconds = Centiseconds(t.hours, t.minutes, t.seconds, t.hundredths);
    // The time of day lies in the tick the counter shows.
    EXPECT_EQ(static_cast<uint64_t>(centiseconds) * 1193182 / 6553600, first + i) << i;
  }
}

TEST(Timer, WrapsToZeroAtMidnightAndWaitsGoOnAcrossIt) {
  StartHeadless("", Centiseconds(23, 59, 59, 85));
  EXPECT_EQ(pc::TickCounter(), pc::kTicksPerDay - 1);
  pc::WaitForTick();
  EXPECT_EQ(pc::TickCounter(), 0u);
  const pc::TimeOfDay t = pc::GetTimeOfDay();
  EXPECT_EQ(t.hours + t.minutes + t.seconds + t.hundredths, 0);
  pc::WaitForTick();
  EXPECT_EQ(pc::TickCounter(), 1u);
}

TEST(Timer, RealClockWaitEndsOnTheNextTick) {
  pc::EmulatedPcOptions options;
  options.virtualClock = false;
  options.echoToStdout = false;
  pc::StartEmulatedPc(options);
  const uint32_t before = pc::TickCounter();
  pc::WaitForTick();
  const uint32_t after = pc::TickCounter();
  // The next tick, or one soon after it on a loaded machine.
  const uint32_t moved = (after + pc::kTicksPerDay - before) % pc::kTicksPerDay;
  EXPECT_GE(moved, 1u);
  EXPECT_LE(moved, 5u);
}

// The real clock's counter at a moment of the local day, in microseconds, from the rule of the
// BIOS: floor(t x 1193182 / 65536), set back to 0 at one day of ticks and at midnight.
uint32_t RealCounterAt(int64_t microseconds) {
  const int64_t ofDay = microseconds % (86400LL * 1000000);
  return static_cast<uint32_t>(static_cast<uint64_t>(ofDay) * 1193182 / 65536000000ULL %
                               pc::kTicksPerDay);
}

TEST(Timer, ARealClockWaitSleepsExactlyToTheNextChangeOfTheCounterEvenBeforeMidnight) {
  constexpr int64_t kSecond = 1000000;
  const std::vector<int64_t> moments = {
      0,
      1,
      54924,  // the last microsecond of tick 0
      54925,
      12 * 3600 * kSecond,
      86399 * kSecond + 860000,  // the counter has just wrapped, 0.14 s before midnight
      86399 * kSecond + 900000,
      86399 * kSecond + 990000,
      86400 * kSecond - 1,
  };
  for (const int64_t now : moments) {
    const int64_t wait = pc::detail::MicrosecondsToNextTick(now);
    ASSERT_GE(wait, 1) << now;
    EXPECT_EQ(RealCounterAt(now + wait - 1), RealCounterAt(now)) << now << " waits past a change";
    EXPECT_NE(RealCounterAt(now + wait), RealCounterAt(now)) << now << " ends before the change";
  }
}

// A host clock of its own: time passes only by the sleeps the machine asks for, and runs on
// past midnight into the next day.
class SleepOnlyHostClock : public host::Clock {
 public:
  explicit SleepOnlyHostClock(int64_t startMicroseconds) : now_(startMicroseconds) {}
  int64_t LocalMicrosecondsOfDay() override { return now_ % (86400LL * 1000000); }
  void SleepMicroseconds(int64_t microseconds) override {
    if (microseconds > 0) now_ += microseconds;
  }
  // The wall clock set forward or back.
  void Set(int64_t microseconds) { now_ = microseconds; }

 private:
  int64_t now_;
};

TEST(Timer, RealClockWaitsGoOnTickByTickAcrossLocalMidnight) {
  // The last second before midnight.
  pc::detail::MachineSetup setup;
  setup.clock = pc::detail::MakeRealClock(std::make_unique<SleepOnlyHostClock>(86399LL * 1000000));
  setup.echoToStdout = false;
  pc::detail::InstallEmulatedPc(std::move(setup));
  pc::SetVideoMode(pc::kGraphicsMode);
  uint64_t recorded = 0;
  pc::AddTickObserver(
      [&recorded](const uint8_t*, const uint8_t*, uint32_t ticks) { recorded += ticks; });
  bool wrapped = false;
  int waits = 0;
  // About a second and a half: through the counter's wrap and midnight.
  for (; waits < 28; ++waits) {
    const uint32_t before = pc::TickCounter();
    pc::WaitForTick();
    const uint32_t after = pc::TickCounter();
    ASSERT_NE(after, before) << waits;
    wrapped = wrapped || after < before;
  }
  EXPECT_TRUE(wrapped);
  // Each wait is one tick, never a day.
  EXPECT_EQ(recorded, static_cast<uint64_t>(waits));
}

TEST(Timer, RealClockCountsAWallClockSetBackOrFarForwardAsOneTick) {
  constexpr int64_t kNoonMicroseconds = 12LL * 3600 * 1000000;
  struct Case {
    int64_t setTo;
    uint64_t ticks;  // reported by the wait that follows: the jump and the tick waited for
  };
  const std::vector<Case> cases = {
      {kNoonMicroseconds - 3600LL * 1000000, 2},  // an hour back
      {kNoonMicroseconds + 7200LL * 1000000, 2},  // two hours forward: more than 65536 ticks
      {kNoonMicroseconds + 600LL * 1000000,       // ten minutes forward count as they are
       RealCounterAt(kNoonMicroseconds + 600LL * 1000000) - RealCounterAt(kNoonMicroseconds) + 1},
  };
  for (const Case& c : cases) {
    auto host = std::make_unique<SleepOnlyHostClock>(kNoonMicroseconds);
    SleepOnlyHostClock& wall = *host;
    pc::detail::MachineSetup setup;
    setup.clock = pc::detail::MakeRealClock(std::move(host));
    setup.echoToStdout = false;
    pc::detail::InstallEmulatedPc(std::move(setup));
    pc::SetVideoMode(pc::kGraphicsMode);
    uint64_t recorded = 0;
    pc::AddTickObserver(
        [&recorded](const uint8_t*, const uint8_t*, uint32_t ticks) { recorded += ticks; });
    wall.Set(c.setTo);
    pc::WaitForTick();
    EXPECT_EQ(recorded, c.ticks) << c.setTo;
  }
}

}  // namespace

namespace {

uint32_t CentisecondsOf(const pc::TimeOfDay& t) {
  return Centiseconds(t.hours, t.minutes, t.seconds, t.hundredths);
}

// A run on the real clock is replayed on the virtual clock from the start the real clock names:
// the counter and the time of day (the random seed's source) must be the same at every tick, so
// the real clock reads its time of day from its counter, as DOS did from the BIOS's count.
TEST(Timer, ARealClockTellsTheTimeOfDayAsAVirtualClockFromItsStartDoes) {
  // A moment in the middle of a tick, and one before the counter's wrap, 0.14 s before midnight
  // (at midnight itself the wall's counter starts its day again: a replay goes on counting).
  for (const int64_t start : {12LL * 3600 * 1000000 + 31234, 86399LL * 1000000 + 550000}) {
    pc::detail::MachineSetup real;
    auto host = std::make_unique<SleepOnlyHostClock>(start);
    real.clock = pc::detail::MakeRealClock(std::move(host));
    const uint32_t startCentiseconds = real.clock->StartCentiseconds();
    real.echoToStdout = false;
    pc::detail::InstallEmulatedPc(std::move(real));
    std::vector<std::pair<uint32_t, uint32_t>> seen;  // counter, time of day
    for (int i = 0; i < 7; ++i) {
      seen.emplace_back(pc::TickCounter(), CentisecondsOf(pc::GetTimeOfDay()));
      pc::WaitForTick();
    }
    StartHeadless("", startCentiseconds);
    for (int i = 0; i < 7; ++i) {
      EXPECT_EQ(pc::TickCounter(), seen[i].first) << start << " tick " << i;
      EXPECT_EQ(CentisecondsOf(pc::GetTimeOfDay()), seen[i].second) << start << " tick " << i;
      pc::WaitForTick();
    }
  }
}

}  // namespace
