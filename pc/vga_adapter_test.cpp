// The VGA adapter: a mode set and the DAC.
#include <gtest/gtest.h>

#include <cstdint>

#include "pc/pc.h"
#include "pc_testing.h"

namespace {

using pc_testing::StartHeadless;

// Drives the video calls on a headless machine, reading the results back through the graphics
// memory and the DAC.
TEST(Video, ModeSetClearsTheScreenAndTheDacKeepsSixBitsWrappingPast255) {
  StartHeadless();
  pc::SetVideoMode(pc::kGraphicsMode);
  pc::GraphicsMemory()[100] = 5;
  const uint8_t colors[] = {63, 255, 1, 10, 20, 30};
  // The first colour fills entry 255, its 255 masked to 63; the second wraps to entry 0.
  pc::DacWrite(255, colors, 2);
  EXPECT_EQ(pc::Dac()[255 * 3 + 0], 63);
  EXPECT_EQ(pc::Dac()[255 * 3 + 1], 63);
  EXPECT_EQ(pc::Dac()[0], 10);
  EXPECT_EQ(pc::DacTo8Bit(63), 255);
  EXPECT_EQ(pc::DacTo8Bit(0), 0);
  pc::SetVideoMode(pc::kGraphicsMode);
  EXPECT_EQ(pc::GraphicsMemory()[100], 0);
}

}  // namespace
