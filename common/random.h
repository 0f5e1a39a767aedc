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
// The generator's step, taken k times as one: seed * multiplier + increment is the seed that k
// calls of Random leave. A loop that draws a fixed count of numbers per record gets each record's
// seeds from the seed before the records, without waiting for the draws between.
struct RandomSteps {
  uint32_t multiplier = 1;
  uint32_t increment = 0;
  constexpr uint32_t After(uint32_t seed) const { return seed * multiplier + increment; }
};
constexpr RandomSteps RandomStepsOf(int k) {
  RandomSteps steps;
  for (int i = 0; i < k; ++i) {
    steps.multiplier *= 134775813u;
    steps.increment = steps.increment * 134775813u + 1u;
  }
  return steps;
}
// What Random(n) returns when its step leaves seed.
constexpr uint16_t RandomOf(uint32_t seed, uint16_t n) {
  return static_cast<uint16_t>((static_cast<uint64_t>(seed) * n) >> 32);
}

// The start-up seed: (hours << 24) | (minutes << 16) | (seconds << 8) | hundredths.
uint32_t SeedFromTimeOfDay(const pc::TimeOfDay& now);

}  // namespace common
