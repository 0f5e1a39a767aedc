// The emulated PC's settings (CARTOON_DISPLAY, CARTOON_CLOCK, CARTOON_KEYS, CARTOON_RECORD_SCALE
// and the ticks of CARTOON_RECORD_FROM, CARTOON_RECORD_TO and CARTOON_PAUSE_AT) read from their
// text, and written back as text for the line and the address that replay a run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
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
// malformed. Besides its names, a KEY may be 0x and the four hex digits of any BIOS key code but
// 0, for the keys a keyboard types that have no name (Tab, the arrows, Ctrl+C).
std::optional<std::vector<ScriptedKey>> ParseKeyScript(std::string_view text);
// The key script of keys, each key by its name where it has one: ParseKeyScript reads it back.
std::string KeyScriptText(const std::vector<ScriptedKey>& keys);

// A tick as the key script counts it: decimal, at most one day of the timer. Null when malformed.
std::optional<uint32_t> ParseTickSetting(std::string_view text);

struct ClockSetting {
  bool virtualClock = false;
  uint32_t startCentiseconds = 12 * 360000;  // time of day a virtual clock starts at
  bool operator==(const ClockSetting&) const = default;
};
// "real", "virtual" or "virtual@HH:MM:SS.hh"; null when malformed.
std::optional<ClockSetting> ParseClockSetting(std::string_view text);

// "window" (true) or "none" (false); null when malformed.
std::optional<bool> ParseDisplaySetting(std::string_view text);
// The clock setting that replays a run started at that time of day: "virtual@HH:MM:SS.hh".
std::string VirtualClockSetting(uint32_t startCentiseconds);

// "N" (N x N) or "WxH": each of the PC's pixels a block of that many pixels in the recording,
// whole numbers from 1 to host::kMostRecordingScale. Null when malformed.
std::optional<host::RecordingScale> ParseRecordScale(std::string_view text);

// What each setting accepts, for the line that reports a malformed one.
extern const char kDisplayAccepts[];
extern const char kClockAccepts[];
extern const char kKeysAccepts[];
extern const char kTickAccepts[];
extern const char kRecordToAccepts[];
extern const char kRecordScaleAccepts[];

}  // namespace pc
