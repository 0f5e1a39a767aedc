// The emulated PC's display and clock settings (CARTOON_DISPLAY, CARTOON_CLOCK) over arbitrary
// text: what they accept reads back as the same text, and a start time lies inside the day.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "fuzz/fuzz_host.h"
#include "pc/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto display = pc::ParseDisplaySetting(text)) {
    if (text != (*display ? "window" : "none")) fuzz::Finding("a display setting of other text");
  }
  const auto clock = pc::ParseClockSetting(text);
  if (!clock) return 0;
  // 100 hundredths, 60 seconds, 60 minutes, 24 hours.
  if (clock->startCentiseconds >= 24 * 360000) fuzz::Finding("a start time past the day");
  if (text == "real" || text == "virtual") return 0;
  const uint32_t c = clock->startCentiseconds;
  char written[32];
  std::snprintf(written, sizeof written, "virtual@%02u:%02u:%02u.%02u", c / 360000, c / 6000 % 60,
                c / 100 % 60, c % 100);
  if (!clock->virtualClock || text != written) fuzz::Finding("a clock setting of other text");
  return 0;
}
