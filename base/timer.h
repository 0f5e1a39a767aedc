// The PC's timer: the 8254 runs at 1193182 Hz and the BIOS counts one tick per 65536 of its
// cycles, about 18.2 ticks a second, from midnight.
#pragma once

#include <cstdint>

namespace timer {

constexpr uint32_t kTimerHz = 1193182;
constexpr uint32_t kTimerDivisor = 65536;
// The BIOS sets the counter back to 0 when it reaches 0x1800B0, one day of ticks.
constexpr uint32_t kTicksPerDay = 0x1800B0;

}  // namespace timer
