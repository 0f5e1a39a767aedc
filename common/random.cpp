/*
 * Packs the time one byte per field: 1:02:03.04 gives 0x01020304, midnight gives 0.
 */
#include "common/random.h"

namespace common {

uint32_t SeedFromTimeOfDay(const pc::TimeOfDay& now) {
  return (static_cast<uint32_t>(now.hours) << 24) | (static_cast<uint32_t>(now.minutes) << 16) |
         (static_cast<uint32_t>(now.seconds) << 8) | now.hundredths;
}

}  // namespace common
