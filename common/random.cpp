#include "common/random.h"

namespace common {

uint32_t SeedFromTimeOfDay(const pc::TimeOfDay& time) {
  return (static_cast<uint32_t>(time.hours) << 24) | (static_cast<uint32_t>(time.minutes) << 16) |
         (static_cast<uint32_t>(time.seconds) << 8) | time.hundredths;
}

}  // namespace common
