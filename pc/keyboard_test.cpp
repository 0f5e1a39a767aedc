// The BIOS keyboard buffer and the key script that fills it, and the end of a headless run that
// can never get another key.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "pc/pc.h"
#include "pc_testing.h"

namespace {

using pc_testing::StartHeadless;
using ::testing::ExitedWithCode;

TEST(Keyboard, AScriptedKeyArrivesWhenTheClockReachesItsTick) {
  StartHeadless("3:a,5:enter");
  const uint32_t start = pc::TickCounter();
  for (int i = 0; i < 2; ++i) pc::WaitForTick();
  EXPECT_FALSE(pc::KeyAvailable());
  pc::WaitForTick();
  EXPECT_TRUE(pc::KeyAvailable());
  EXPECT_EQ(pc::TickCounter() - start, 3u);  // looking takes no time
  EXPECT_EQ(pc::ReadKey(), 0x1E61);
  // Nothing in the buffer: the key wait jumps the clock to the next scripted key.
  EXPECT_EQ(pc::ReadKey(), 0x1C0D);
  EXPECT_EQ(pc::TickCounter() - start, 5u);
}

TEST(Keyboard, BufferHoldsFifteenKeysAndDropsFurtherOnes) {
  std::string keys;
  for (char c = 'a'; c <= 't'; ++c) keys += std::string(keys.empty() ? "" : ",") + "0:" + c;
  StartHeadless(keys + ",1:z");
  std::string taken;
  while (pc::KeyAvailable()) taken.push_back(static_cast<char>(pc::ReadKey() & 0xFF));
  EXPECT_EQ(taken, "abcdefghijklmno");
  EXPECT_EQ(pc::ReadKey() & 0xFF, 'z');
}

TEST(KeyboardDeathTest, AKeyWaitWithNoScriptedKeyLeftEndsWith124) {
  EXPECT_EXIT(
      {
        StartHeadless("0:a");
        pc::ReadKey();
        pc::ReadKey();
      },
      ExitedWithCode(124), "no key left");
}

TEST(KeyboardDeathTest, AHeadlessRunEndsWith124An65536TicksAfterItsLastKey) {
  const std::vector<std::pair<std::string, int>> cases = {{"", 65536}, {"100:a", 65636}};
  for (const auto& [keys, lastTick] : cases) {
    EXPECT_EXIT(
        {
          StartHeadless(keys);
          for (int i = 1; i < lastTick; ++i) pc::WaitForTick();
          std::fprintf(stderr, "still running\n");
          pc::WaitForTick();
          std::fprintf(stderr, "ran on\n");
        },
        ExitedWithCode(124), "still running\nNo key for 65536 ticks")
        << keys;
  }
}

}  // namespace
