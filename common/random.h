#pragma once

#include <cstdint>

#include "platform/pc.h"

namespace common {

// The run-time's pseudo-random generator: a 32-bit linear congruential generator, one step per
// call. Only the snow draws from it.
void SetRandSeed(uint32_t seed);
uint32_t RandSeed();
// A number from 0 to n - 1.
uint16_t Random(uint16_t n);
// The start-up seed: (hours << 24) | (minutes << 16) | (seconds << 8) | hundredths.
uint32_t SeedFromTimeOfDay(const pc::TimeOfDay& time);

}  // namespace common
