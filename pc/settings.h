// The emulated PC's settings (CARTOON_DISPLAY, CARTOON_CLOCK, CARTOON_KEYS, CARTOON_RECORD_SCALE)
// read from their text.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "host/display.h"

namespace pc {

// A key of the key script: it enters the keyboard buffer when the clock has run tick ticks since
// start-up.
struct ScriptedKey {
  uint32_t tick;
  uint16_t key;  // BIOS key code
  bool operator==(const ScriptedKey&) const = default;
};

// "TICK:KEY,TICK:KEY,..." in non-decreasing TICK order; empty text is an empty script. Null when
// malformed.
std::optional<std::vector<ScriptedKey>> ParseKeyScript(std::string_view text);

struct ClockSetting {
  bool virtualClock = false;
  uint32_t startCentiseconds = 12 * 360000;  // time of day a virtual clock starts at
  bool operator==(const ClockSetting&) const = default;
};
// "real", "virtual" or "virtual@HH:MM:SS.hh"; null when malformed.
std::optional<ClockSetting> ParseClockSetting(std::string_view text);

// "window" (true) or "none" (false); null when malformed.
std::optional<bool> ParseDisplaySetting(std::string_view text);

// "N" (N x N) or "WxH": each of the PC's pixels a block of that many pixels in the recording,
// whole numbers from 1 to host::kMostRecordingScale. Null when malformed.
std::optional<host::RecordingScale> ParseRecordScale(std::string_view text);

// What each setting accepts, for the line that reports a malformed one.
extern const char kDisplayAccepts[];
extern const char kClockAccepts[];
extern const char kKeysAccepts[];
extern const char kRecordScaleAccepts[];

}  // namespace pc
