#include "cartoon/timing.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/pc.h"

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
    pc::ScreenOptions options;
    options.startCentiseconds = c.startCentiseconds;
    options.echoToStdout = false;
    pc::StartScreen(options);
    const uint32_t before = pc::TickCounter();
    WaitTicks(c.n);
    const uint32_t after = pc::TickCounter();
    EXPECT_EQ((after + pc::kTicksPerDay - before) % pc::kTicksPerDay, c.ticksPassed)
        << c.startCentiseconds << " " << c.n;
    EXPECT_EQ(GetTicks(), static_cast<int32_t>(after));
  }
}

TEST(KeyPressed, SeesAWaitingKeyAndLeavesItInTheBuffer) {
  pc::ScreenOptions options;
  options.keys = "0:x";
  options.echoToStdout = false;
  pc::StartScreen(options);
  EXPECT_TRUE(KeyPressed());
  EXPECT_TRUE(KeyPressed());
  EXPECT_EQ(pc::ReadKey() & 0xFF, 'x');
  EXPECT_FALSE(KeyPressed());
}

}  // namespace

}  // namespace cartoon
