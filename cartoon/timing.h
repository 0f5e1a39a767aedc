// The player's clock and keyboard: the BIOS tick counter and the keyboard buffer, read only.
#pragma once

#include <cstdint>

namespace cartoon {

// The BIOS tick counter (ticks since midnight) as one consistent signed 32-bit value.
int32_t GetTicks();

// Returns once the tick counter has advanced by n ticks from the one value read at the call;
// n <= 0 returns at once. The BIOS sets the counter back to 0 at midnight, so a wait that compared
// the counter with a target taken before midnight would last almost a day: instead the wait adds up
// the ticks it sees go by, counting a step from the last tick of the day to 0 as one tick.
void WaitTicks(int32_t n);

// A key is waiting in the keyboard buffer; it stays there.
bool KeyPressed();

}  // namespace cartoon
