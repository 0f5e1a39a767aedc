#include "common/random.h"

namespace common {

namespace {
// The generator's state, as the run-time keeps it: one per program.
uint32_t randSeed = 0;
}  // namespace

void SetRandSeed(uint32_t seed) {
  randSeed = seed;
}

uint32_t RandSeed() {
  return randSeed;
}

uint16_t Random(uint16_t n) {
  randSeed = randSeed * 134775813u + 1u;
  return static_cast<uint16_t>((static_cast<uint64_t>(randSeed) * n) >> 32);
}

uint32_t SeedFromTimeOfDay(const pc::TimeOfDay& time) {
  return (static_cast<uint32_t>(time.hours) << 24) | (static_cast<uint32_t>(time.minutes) << 16) |
         (static_cast<uint32_t>(time.seconds) << 8) | time.hundredths;
}

}  // namespace common
