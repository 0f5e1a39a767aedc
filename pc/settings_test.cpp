// The emulated PC's settings read from their text, and the line a malformed one ends the start
// with.
#include "pc/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pc/pc.h"
#include "pc_testing.h"

namespace {

using pc_testing::Centiseconds;
using pc_testing::kNoon;
using ::testing::ExitedWithCode;

TEST(KeyScript, ReadsItemsInOrderAndRefusesMalformedOnes) {
  using Keys = std::vector<pc::ScriptedKey>;
  const std::vector<std::pair<std::string, std::optional<Keys>>> cases = {
      {"", Keys{}},
      {"0:enter", Keys{{0, 0x1C0D}}},
      {"3:esc,3:space,4:backspace,9:comma",
       Keys{{3, 0x011B}, {3, 0x3920}, {4, 0x0E08}, {9, 0x332C}}},
      {"1:a,2:A,3::,4:~", Keys{{1, 0x1E61}, {2, 0x1E41}, {3, 0x273A}, {4, 0x297E}}},
      // One day of the timer, 1800B0h ticks, is the furthest a key can be scripted.
      {"1573040:x", Keys{{1573040u, 0x2D78}}},
      {"1573041:x", std::nullopt},
      {"4294967295:x", std::nullopt},
      {"4294967296:x", std::nullopt},
      {"5:a,4:b", std::nullopt},
      {"0:enter,", std::nullopt},
      {",0:enter", std::nullopt},
      {"0: enter", std::nullopt},
      {"0:,", std::nullopt},
      {"0:", std::nullopt},
      {":a", std::nullopt},
      {"-1:a", std::nullopt},
      {"0:ab", std::nullopt},
      {"0:Enter", std::nullopt},
      {"0:\x7f", std::nullopt},
      {"x:a", std::nullopt},
      {"0:a 1:b", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(pc::ParseKeyScript(text), expected) << text;
}

// A timeline's keys come from the keyboard too: those without a name are written as their BIOS
// codes, and every script reads back as it was written.
TEST(KeyScript, WritesKeysByTheirNamesOrTheirCodesAndReadsThemBackTheSame) {
  using Keys = std::vector<pc::ScriptedKey>;
  const std::vector<std::pair<Keys, std::string>> cases = {
      {Keys{}, ""},
      {Keys{{0, 0x1C0D}, {3, 0x011B}, {3, 0x3920}, {4, 0x0E08}, {9, 0x332C}},
       "0:enter,3:esc,3:space,4:backspace,9:comma"},
      {Keys{{1, 0x1E61}, {2, 0x1E41}, {3, 0x273A}, {4, 0x297E}}, "1:a,2:A,3::,4:~"},
      // Tab, the left arrow, F1, Ctrl+P, the keypad's 1 with Num Lock and Alt+X have no name.
      {Keys{{5, 0x0F00}, {6, 0x4B00}, {7, 0x3B00}, {8, 0x1910}, {9, 0x4F31}, {1573040, 0x2D00}},
       "5:0x0F00,6:0x4B00,7:0x3B00,8:0x1910,9:0x4F31,1573040:0x2D00"},
  };
  for (const auto& [keys, text] : cases) {
    EXPECT_EQ(pc::KeyScriptText(keys), text);
    EXPECT_EQ(pc::ParseKeyScript(text), keys) << text;
  }
  EXPECT_EQ(pc::ParseKeyScript("0:0x4b00"), (Keys{{0, 0x4B00}}));
  for (const char* malformed :
       {"0:0x0000", "0:0x4B0", "0:0x4B000", "0:0X4B00", "0:0x4G00", "0:x4B00"}) {
    EXPECT_EQ(pc::ParseKeyScript(malformed), std::nullopt) << malformed;
  }
}

TEST(ClockSetting, TakesRealVirtualOrAVirtualStartTime) {
  using C = pc::ClockSetting;
  const std::vector<std::pair<std::string, std::optional<C>>> cases = {
      {"real", C{false, kNoon}},
      {"virtual", C{true, kNoon}},
      {"virtual@00:00:00.00", C{true, 0}},
      {"virtual@23:59:59.99", C{true, Centiseconds(23, 59, 59, 99)}},
      {"virtual@07:05:03.02", C{true, Centiseconds(7, 5, 3, 2)}},
      {"virtual@24:00:00.00", std::nullopt},
      {"virtual@12:60:00.00", std::nullopt},
      {"virtual@12:00:60.00", std::nullopt},
      {"virtual@7:05:03.02", std::nullopt},
      {"virtual@07:05:03", std::nullopt},
      {"virtual@07:05:03.2x", std::nullopt},
      {"virtual@", std::nullopt},
      {"Virtual", std::nullopt},
      {"wall", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(pc::ParseClockSetting(text), expected) << text;
  }
  EXPECT_EQ(pc::ParseDisplaySetting("window"), true);
  EXPECT_EQ(pc::ParseDisplaySetting("none"), false);
  EXPECT_EQ(pc::ParseDisplaySetting("sdl"), std::nullopt);
  // The setting that replays a run writes its start back in the same form.
  for (const uint32_t start : {0u, Centiseconds(7, 5, 3, 2), Centiseconds(23, 59, 59, 99)}) {
    EXPECT_EQ(pc::ParseClockSetting(pc::VirtualClockSetting(start)), (C{true, start}));
  }
  EXPECT_EQ(pc::VirtualClockSetting(Centiseconds(7, 5, 3, 2)), "virtual@07:05:03.02");
}

TEST(RecordScale, TakesOneNumberOrAWidthByAHeightEachFromOneToTwelve) {
  using S = host::RecordingScale;
  const std::vector<std::pair<std::string, std::optional<S>>> cases = {
      {"1", S{1, 1}},          {"5x6", S{5, 6}},       {"5X6", S{5, 6}},     {"12", S{12, 12}},
      {"12x1", S{12, 1}},      {"3x2", S{3, 2}},       {"0", std::nullopt},  {"13", std::nullopt},
      {"5x0", std::nullopt},   {"05x6", std::nullopt}, {"5x", std::nullopt}, {"x6", std::nullopt},
      {"5x6x7", std::nullopt}, {"5*6", std::nullopt},  {" 5", std::nullopt}, {"-1", std::nullopt},
      {"100", std::nullopt},   {"", std::nullopt},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(pc::ParseRecordScale(text), expected) << text;
}

TEST(SettingsDeathTest, ARecordingOfAnotherExtensionOrScaleEndsWith64InOneLine) {
  struct Case {
    std::string variable;
    std::string value;
    std::string line;  // a pattern
  };
  const std::vector<Case> cases = {
      {"CARTOON_RECORD", "show.avi",
       "CARTOON_RECORD must be a file name ending in \\.gif, \\.webp, \\.mp4 or \\.webm, "
       "not \"show\\.avi\""},
      {"CARTOON_RECORD", "show.mp4.part", "CARTOON_RECORD must be a file name ending in [^\n]*"},
      {"CARTOON_RECORD_SCALE", "0",
       "CARTOON_RECORD_SCALE must be N or WxH, whole numbers from 1 to 12 [^\n]*, not \"0\""},
      {"CARTOON_RECORD_SCALE", "5x6x7", "CARTOON_RECORD_SCALE must be [^\n]*, not \"5x6x7\""},
  };
  for (const auto& [variable, value, line] : cases) {
    EXPECT_EXIT(
        {
          setenv("CARTOON_DISPLAY", "none", 1);
          setenv(variable.c_str(), value.c_str(), 1);
          pc::StartEmulatedPc();
        },
        ExitedWithCode(64), "^" + line + "\n$")
        << variable << "=" << value;
  }
}

TEST(SettingsDeathTest, AMalformedSettingNamesTheVariableAndEndsWith64InOneLine) {
  struct Case {
    std::string variable;
    std::string value;
    std::string shown;  // the value as the line shows it, as a pattern
  };
  const std::vector<Case> cases = {
      {"CARTOON_DISPLAY", "headless", "headless"},
      {"CARTOON_CLOCK", "virtual@25:00:00.00", "virtual@25:00:00.00"},
      {"CARTOON_KEYS", "9:a,1:b", "9:a,1:b"},
      // Control bytes show as '?': a line feed would make two lines of one message, an escape
      // would drive the terminal.
      {"CARTOON_KEYS", "1:a\n2:b", "1:a\\?2:b"},
      {"CARTOON_CLOCK", "virtual\x1b[2J\r\x7f", "virtual\\?\\[2J\\?\\?"},
  };
  for (const auto& [variable, value, shown] : cases) {
    EXPECT_EXIT(
        {
          setenv("CARTOON_DISPLAY", "none", 1);
          setenv(variable.c_str(), value.c_str(), 1);
          pc::StartEmulatedPc();
        },
        ExitedWithCode(64), "^" + variable + " must be [^\n]*, not \"" + shown + "\"\n$")
        << variable;
  }
}

// The recorded stretch's ends are ticks as the key script counts them, the last not before the
// first.
TEST(SettingsDeathTest, AMalformedEndOfTheRecordedStretchNamesItsVariableAndEndsWith64InOneLine) {
  struct Case {
    std::string from, to;
    std::string variable;  // the one the line names
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"abc", "", "CARTOON_RECORD_FROM", "abc"}, {"1573041", "", "CARTOON_RECORD_FROM", "1573041"},
      {"-1", "", "CARTOON_RECORD_FROM", "-1"},   {"", "12x", "CARTOON_RECORD_TO", "12x"},
      {"", " 5", "CARTOON_RECORD_TO", " 5"},     {"9", "5", "CARTOON_RECORD_TO", "5"},
  };
  for (const auto& [from, to, variable, shown] : cases) {
    EXPECT_EXIT(
        {
          setenv("CARTOON_DISPLAY", "none", 1);
          setenv("CARTOON_RECORD_FROM", from.c_str(), 1);
          setenv("CARTOON_RECORD_TO", to.c_str(), 1);
          pc::StartEmulatedPc();
        },
        ExitedWithCode(64), "^" + variable + " must be a tick: [^\n]*, not \"" + shown + "\"\n$")
        << from << " " << to;
  }
}

}  // namespace
