#pragma once

#include <cstdint>

#include "pc/pc.h"

namespace common {

namespace detail {
// The generator's state, as the run-time keeps it: one per program. Inline, with the generator,
// so that the snow's step of two thousand draws keeps it in a register instead of waiting on a
// store and a load for every call.
inline uint32_t randSeed = 0;
}  // namespace detail

// The run-time's pseudo-random generator: a 32-bit linear congruential generator, one step per
// call. Only the snow draws from it.
inline void SetRandSeed(uint32_t seed) {
  detail::randSeed = seed;
}
inline uint32_t RandSeed() {
  return detail::randSeed;
}
// A number from 0 to n - 1: the top 32 bits of the new seed times n.
inline uint16_t Random(uint16_t n) {
  detail::randSeed = detail::randSeed * 134775813u + 1u;
  return static_cast<uint16_t>((static_cast<uint64_t>(detail::randSeed) * n) >> 32);
}
// The start-up seed: (hours << 24) | (minutes << 16) | (seconds << 8) | hundredths.
uint32_t SeedFromTimeOfDay(const pc::TimeOfDay& now);

}  // namespace common
