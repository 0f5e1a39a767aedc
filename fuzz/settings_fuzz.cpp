// The emulated PC's display, clock and tick settings (CARTOON_DISPLAY, CARTOON_CLOCK,
// CARTOON_RECORD_FROM and the other ticks) over arbitrary text: what they accept reads back as the
// same text, a start time lies inside the day, and a tick inside the timer's day.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "fuzz/fuzz_host.h"
#include "pc/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto tick = pc::ParseTickSetting(text)) {
    if (*tick > 1573040) fuzz::Finding("a tick past the timer's day");
    // Leading zeros aside, the tick's digits.
    const size_t digits = text.find_first_not_of('0');
    const std::string_view written = digits == std::string_view::npos ? "0" : text.substr(digits);
    if (std::to_string(*tick) != written) fuzz::Finding("a tick setting of other text");
  }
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
  if (pc::VirtualClockSetting(c) != text) fuzz::Finding("a start written back as other text");
  return 0;
}
