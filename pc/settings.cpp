/*
 * Turns the text of the CARTOON settings into values and key scripts and start times back into
 * text. Parsers return an empty optional for malformed text and report nothing themselves; the
 * constants describe the accepted form in words. Small helpers check single fields, and the public
 * parsers cut the text up and refuse it whole if one field fails. Nothing is trimmed, and there is
 * no shared state beyond constant tables.
 */
#include "pc/settings.h"

#include <array>
#include <string>
#include <utility>

#include "keys.h"
#include "pc/pc.h"

namespace pc {

// These phrases complete a one-line message of the form "NAME must be ..., not ...", so they must
// hold no line feed.
const char kDisplayAccepts[] = "window or none";
const char kClockAccepts[] = "real, virtual or virtual@HH:MM:SS.hh";
// The limit 1573040 is kTicksPerDay written out, the bound ParseTick enforces; a change of one
// needs the other.
const char kKeysAccepts[] =
    "comma-separated TICK:KEY items in non-decreasing TICK order, TICK at most 1573040 (one day), "
    "KEY being enter, esc, space, backspace, comma or one printable character other than a comma "
    "or a blank";
const char kTickAccepts[] = "a tick: a decimal number of timer ticks, at most 1573040 (one day)";
const char kRecordToAccepts[] =
    "a tick: a decimal number of timer ticks, at most 1573040 (one day) and not before "
    "CARTOON_RECORD_FROM";
const char kRecordScaleAccepts[] =
    "N or WxH, whole numbers from 1 to 12 (each pixel of the PC a block of N x N or W x H pixels)";
static_assert(host::kMostRecordingScale == 12, "kRecordScaleAccepts names the most");

namespace {

// Read in both directions, by ParseKey and by KeyName. It names the keys that cannot stand as one
// character in a script: control keys, the blank, and the comma that separates items.
constexpr std::array<std::pair<std::string_view, uint8_t>, 5> kNamedKeys = {{
    {"enter", kEnterAscii},
    {"esc", kEscAscii},
    {"space", ' '},
    {"backspace", kBackspaceAscii},
    {"comma", ','},
}};

bool IsScriptCharacter(char c) {
  // Admits codes 33 to 126 without the comma. Bytes from 80h up fail whether char is signed or
  // not.
  return c > ' ' && c < 127 && c != ',';
}

// 0x and four hex digits, a code other than 0.
std::optional<uint16_t> ParseKeyCode(std::string_view text) {
  if (text.size() != 6 || text[0] != '0' || text[1] != 'x') return std::nullopt;
  uint16_t code = 0;
  // Each digit shifts the code by four bits: 0x1E61 grows as 1, 1E, 1E6, 1E61. The length check
  // above keeps it to 16 bits.
  for (const char c : text.substr(2)) {
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
    if (digit < 0) return std::nullopt;
    code = static_cast<uint16_t>(code << 4 | digit);
  }
  // Code 0 is refused because a key read returns it for the end of input.
  if (code == 0) return std::nullopt;
  return code;
}

// Names are tried first, then one character, then the hex form. The forms cannot clash, since "0"
// is a single character and a hex code has six.
std::optional<uint16_t> ParseKey(std::string_view name) {
  for (const auto& [keyName, ascii] : kNamedKeys) {
    if (name == keyName) return KeyCodeOfCharacter(ascii);
  }
  if (name.size() == 1 && IsScriptCharacter(name[0])) {
    return KeyCodeOfCharacter(static_cast<uint8_t>(name[0]));
  }
  return ParseKeyCode(name);
}

std::string KeyName(uint16_t key) {
  for (const auto& [keyName, ascii] : kNamedKeys) {
    if (key == KeyCodeOfCharacter(ascii)) return std::string(keyName);
  }
  const auto ascii = static_cast<char>(key & 0xFF);
  // The whole code must match, not just its character. 0x0061 holds an 'a' but differs from
  // 0x1E61, so it is written in hex and reads back unchanged.
  if (IsScriptCharacter(ascii) && key == KeyCodeOfCharacter(static_cast<uint8_t>(ascii))) {
    return std::string(1, ascii);
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  return {'0', 'x', kHex[key >> 12], kHex[(key >> 8) & 15], kHex[(key >> 4) & 15], kHex[key & 15]};
}

std::string TwoDigits(uint32_t value) {
  return {static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
}

// A key script covers at most one day of the timer, kTicksPerDay ticks; a later tick is malformed.
std::optional<uint32_t> ParseTick(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  uint64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    // Checking after every digit keeps the value small before the next multiplication, so a digit
    // string of any length is refused without overflow. Leading zeros are accepted.
    if (value > kTicksPerDay) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

// Exactly two decimal digits, at most max.
std::optional<uint32_t> ParseTwoDigits(std::string_view text, uint32_t max) {
  // The length is tested first, which makes the two index reads valid.
  if (text.size() != 2 || text[0] < '0' || text[0] > '9' || text[1] < '0' || text[1] > '9') {
    return std::nullopt;
  }
  const uint32_t value = static_cast<uint32_t>((text[0] - '0') * 10 + (text[1] - '0'));
  if (value > max) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::vector<ScriptedKey>> ParseKeyScript(std::string_view text) {
  std::vector<ScriptedKey> keys;
  // Empty text is a valid script without keys, not an error.
  if (text.empty()) return keys;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    const std::string_view item = text.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    const size_t colon = item.find(':');
    // A leading, doubled or trailing comma leaves an empty item, which has no colon and is refused
    // here. The first colon is the separator, so ':' can itself be a key.
    if (colon == std::string_view::npos) return std::nullopt;
    const auto tick = ParseTick(item.substr(0, colon));
    const auto key = ParseKey(item.substr(colon + 1));
    if (!tick || !key || (!keys.empty() && *tick < keys.back().tick)) return std::nullopt;
    keys.push_back({*tick, *key});
    if (comma == std::string_view::npos) return keys;
    start = comma + 1;
  }
}

// Writes the form ParseKeyScript reads. The ticks are not checked, so the keys must already be in
// order for the text to be accepted.
std::string KeyScriptText(const std::vector<ScriptedKey>& keys) {
  std::string text;
  for (const ScriptedKey& key : keys) {
    if (!text.empty()) text += ',';
    text += std::to_string(key.tick) + ':' + KeyName(key.key);
  }
  return text;
}

std::optional<uint32_t> ParseTickSetting(std::string_view text) {
  return ParseTick(text);
}

std::optional<ClockSetting> ParseClockSetting(std::string_view text) {
  // The start time keeps its default, which is noon.
  if (text == "real") return ClockSetting{false};
  if (text == "virtual") return ClockSetting{true};
  constexpr std::string_view kAt = "virtual@";
  // HH:MM:SS.hh after the @.
  if (text.size() != kAt.size() + 11 || text.substr(0, kAt.size()) != kAt) return std::nullopt;
  // The length is now known to be eleven, so the fixed positions below all exist.
  const std::string_view start = text.substr(kAt.size());
  if (start[2] != ':' || start[5] != ':' || start[8] != '.') return std::nullopt;
  const auto hours = ParseTwoDigits(start.substr(0, 2), 23);
  const auto minutes = ParseTwoDigits(start.substr(3, 2), 59);
  const auto seconds = ParseTwoDigits(start.substr(6, 2), 59);
  const auto hundredths = ParseTwoDigits(start.substr(9, 2), 99);
  if (!hours || !minutes || !seconds || !hundredths) return std::nullopt;
  return ClockSetting{true, ((*hours * 60 + *minutes) * 60 + *seconds) * 100 + *hundredths};
}

std::optional<host::RecordingScale> ParseRecordScale(std::string_view text) {
  // One or two numbers, each of one or two digits without a leading zero.
  auto number = [](std::string_view digits) -> std::optional<int> {
    // Refusing a leading zero rules out both 0 and forms such as "03", and two digits cannot
    // overflow.
    if (digits.empty() || digits.size() > 2 || digits[0] == '0') return std::nullopt;
    int value = 0;
    for (const char c : digits) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + (c - '0');
    }
    if (value > host::kMostRecordingScale) return std::nullopt;
    return value;
  };
  // Only the first x divides, so "2x3x4" gives the height "3x4" and is refused, as is "4x" with
  // its empty height.
  const size_t by = text.find_first_of("xX");
  if (by == std::string_view::npos) {
    const auto n = number(text);
    if (!n) return std::nullopt;
    return host::RecordingScale{*n, *n};
  }
  const auto width = number(text.substr(0, by));
  const auto height = number(text.substr(by + 1));
  if (!width || !height) return std::nullopt;
  return host::RecordingScale{*width, *height};
}

std::optional<bool> ParseDisplaySetting(std::string_view text) {
  if (text == "window") return true;
  if (text == "none") return false;
  return std::nullopt;
}

// The inverse of ParseClockSetting, for times below one day. 2550302 gives 7 hours, 5 minutes, 3
// seconds and 2 hundredths. Hours are not reduced, so 8640000 would give 24:00:00.00, which the
// parser refuses.
std::string VirtualClockSetting(uint32_t startCentiseconds) {
  const uint32_t c = startCentiseconds;
  return "virtual@" + TwoDigits(c / 360000) + ":" + TwoDigits(c / 6000 % 60) + ":" +
         TwoDigits(c / 100 % 60) + "." + TwoDigits(c % 100);
}

}  // namespace pc
