#include "cartoon/timing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "host/wall_clock.h"
#include "pc/pc.h"

namespace cartoon {

namespace {

TEST(WaitTicks, WaitsExactlyNTicksOnTheVirtualClockAlsoAcrossMidnight) {
  struct Case {
    uint32_t startCentiseconds;
    int32_t n;
    uint32_t ticksPassed;
  };
  const uint32_t noon = 12 * 360000;
  const uint32_t justBeforeMidnight = 24 * 360000 - 10;  // 23:59:59.90, one tick or two left
  const std::vector<Case> cases = {
      {noon, 1, 1}, {noon, 5, 5}, {noon, 0, 0}, {noon, -3, 0}, {justBeforeMidnight, 40, 40},
  };
  for (const Case& c : cases) {
    pc::EmulatedPcOptions options;
    options.startCentiseconds = c.startCentiseconds;
    options.echoToStdout = false;
    pc::StartEmulatedPc(options);
    const uint32_t before = pc::TickCounter();
    WaitTicks(c.n);
    const uint32_t after = pc::TickCounter();
    EXPECT_EQ((after + pc::kTicksPerDay - before) % pc::kTicksPerDay, c.ticksPassed)
        << c.startCentiseconds << " " << c.n;
    EXPECT_EQ(GetTicks(), static_cast<int32_t>(after));
  }
}

// A wall clock that moves on a microsecond at every look and by the sleeps asked for, so that a
// tick can fall between two reads of the counter. It keeps the moment of every look.
class CreepingHostClock : public host::Clock {
 public:
  explicit CreepingHostClock(int64_t start) : now_(start) {}
  int64_t LocalMicrosecondsOfDay() override {
    looks.push_back(now_);
    return now_++;
  }
  void SleepMicroseconds(int64_t microseconds) override {
    now_ += std::max<int64_t>(0, microseconds);
  }

  std::vector<int64_t> looks;

 private:
  int64_t now_;
};

// The counter by the BIOS's rule at a moment of the morning, in microseconds.
uint32_t CounterAt(int64_t microseconds) {
  return static_cast<uint32_t>(static_cast<uint64_t>(microseconds) * 1193182 / 65536000000ULL);
}

TEST(WaitTicks, CountsFromTheOneValueItReadAtTheCallWhenATickFallsRightAfterThatRead) {
  // Tick 1 begins at 54925 us: the read at the call falls before it, on it and after it.
  for (int64_t start = 54918; start <= 54928; ++start) {
    for (const int32_t n : {1, 3}) {
      auto host = std::make_shared<CreepingHostClock>(start);
      CreepingHostClock& clock = *host;
      pc::EmulatedPcOptions options;
      options.virtualClock = false;
      options.wallClock = host;
      options.echoToStdout = false;
      pc::StartEmulatedPc(options);
      clock.looks.clear();
      WaitTicks(n);
      ASSERT_FALSE(clock.looks.empty());
      const uint32_t atCall = CounterAt(clock.looks.front());
      EXPECT_EQ(static_cast<uint32_t>(GetTicks()), atCall + static_cast<uint32_t>(n))
          << "a wait of " << n << " from " << start;
    }
  }
}

TEST(KeyPressed, SeesAWaitingKeyAndLeavesItInTheBuffer) {
  pc::EmulatedPcOptions options;
  options.keys = "0:x";
  options.echoToStdout = false;
  pc::StartEmulatedPc(options);
  EXPECT_TRUE(KeyPressed());
  EXPECT_TRUE(KeyPressed());
  EXPECT_EQ(pc::ReadKey() & 0xFF, 'x');
  EXPECT_FALSE(KeyPressed());
}

}  // namespace

}  // namespace cartoon
