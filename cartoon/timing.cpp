#include "cartoon/timing.h"

#include "pc/pc.h"

namespace cartoon {

int32_t GetTicks() {
  return static_cast<int32_t>(pc::TickCounter());
}

void WaitTicks(int32_t n) {
  int64_t elapsed = 0;
  // Every wait goes on from the value last read, so a tick that comes between a read and the
  // sleep is counted, never waited for again.
  uint32_t last = pc::TickCounter();
  while (elapsed < n) {
    pc::WaitForTickAfter(last);
    const uint32_t now = pc::TickCounter();
    // Ticks since the last look, modulo one day: the midnight reset counts as a plain step.
    elapsed += (now + pc::kTicksPerDay - last) % pc::kTicksPerDay;
    last = now;
  }
}

bool KeyPressed() {
  return pc::KeyAvailable();
}

}  // namespace cartoon
