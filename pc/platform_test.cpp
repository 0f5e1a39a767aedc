/*
 * Drives the emulated PC through its public calls and checks key scripts, settings, the timer, the
 * keyboard, the console, fonts, video, recording and the terminal machines. The pc functions act
 * on one current machine, so a test that needs one installs it first, and a later start replaces
 * an earlier one. On the virtual clock time moves only when the program waits for a tick or a key,
 * which makes tick counts exact. Tests of the real clock, the window and the recorder hand fakes
 * to the machine through MachineSetup. Endings of the process are checked in death tests, whose
 * statements run in a child process.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "base/font.h"
#include "clock.h"
#include "emulated_pc.h"
#include "host/display.h"
#include "host/signals.h"
#include "host/terminal.h"
#include "host/wall_clock.h"
#include "keys.h"
#include "machine.h"
#include "pc/pc.h"
#include "pc/settings.h"
#include "testsupport/process.h"

namespace {

using ::testing::ExitedWithCode;

// Twelve hours of 360000 hundredths each, 4320000 in all, which the timer counts as tick 786521.
constexpr uint32_t kNoon = 12 * 360000;

// Puts a fresh machine in place of the one before it, so a test may call this again for each of
// its cases. A key wait that finds no scripted key left ends the process, so a test must script as
// many keys as it reads. Echo is off by default, which keeps console text out of the test's own
// output.
void StartHeadless(const std::string& keys = "", uint32_t startCentiseconds = kNoon,
                   bool echo = false) {
  pc::EmulatedPcOptions options;
  options.window = false;
  options.virtualClock = true;
  options.startCentiseconds = startCentiseconds;
  options.keys = keys;
  options.echoToStdout = echo;
  pc::StartEmulatedPc(options);
}

// Carries hours down through minutes and seconds: 7:05:03.02 gives ((7 x 60 + 5) x 60 + 3) x 100 +
// 2 = 2550302. The parts are not range-checked here.
uint32_t Centiseconds(int h, int m, int s, int hundredths) {
  return static_cast<uint32_t>(((h * 60 + m) * 60 + s) * 100 + hundredths);
}

// The characters of a text row, without the attributes.
std::string TextRow(int row) {
  // A cell is 16 bits, the attribute in the high byte and the character in the low one, 80 cells
  // to a row. The bytes returned are therefore in the screen's code page, not UTF-8.
  const uint16_t* text = pc::Screen().text;
  std::string line;
  for (int column = 0; column < 80; ++column) {
    line.push_back(static_cast<char>(text[row * 80 + column] & 0xFF));
  }
  return line;
}

// The text must be at most 80 bytes: the subtraction is unsigned and would wrap to a huge count
// for a longer one. Text for the screen has one byte per character, so bytes and columns agree.
std::string Padded(const std::string& text) {
  return text + std::string(80 - text.size(), ' ');
}

// ---------------------------------------------------------------------------------------------
// Settings.

TEST(KeyScript, ReadsItemsInOrderAndRefusesMalformedOnes) {
  using Keys = std::vector<pc::ScriptedKey>;
  // An expected code has the scan code in its high byte and the character in its low byte: 0x1E61
  // and 0x1E41 are the same key as 'a' and 'A'. One bad item refuses the whole script, so no keys
  // before it are returned. Equal ticks are allowed, as in the two items at tick 3, but "5:a,4:b"
  // goes back in time. In "3::" the first colon separates and the second is the key.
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

TEST(ClockSetting, TakesRealVirtualOrAVirtualStartTime) {
  using C = pc::ClockSetting;
  // The comparison covers the start time too, so the settings without one must carry noon, even
  // "real". The refused times are each one step outside a limit or the fixed layout: "7:05:03.02"
  // lacks only its leading zero.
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
  // The result is an optional bool, so "none" is a present false and must not be confused with the
  // empty result of a refused word.
  EXPECT_EQ(pc::ParseDisplaySetting("window"), true);
  EXPECT_EQ(pc::ParseDisplaySetting("none"), false);
  EXPECT_EQ(pc::ParseDisplaySetting("sdl"), std::nullopt);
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
    // The child process keeps the changed environment away from later tests. CARTOON_DISPLAY is
    // set before the variable under test, so that the case about CARTOON_DISPLAY itself overrides
    // "none" while the others open no window. The pattern is anchored at both ends and admits no
    // line feed before the value, so the message must be the whole of standard error.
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

// ---------------------------------------------------------------------------------------------
// The timer.

TEST(Timer, CountsFloorOfTimeTimesTheTickRateFromMidnight) {
  // The count is floor(hundredths x 1193182 / 6553600). Five hundredths give 0.91 and so tick 0,
  // six give 1.09 and so tick 1. At 23:59:59.99 the quotient is 1573042, which less one day of
  // 1573040 ticks leaves 2.
  const std::vector<std::pair<uint32_t, uint32_t>> cases = {
      {0, 0},
      {Centiseconds(0, 0, 0, 5), 0},
      {Centiseconds(0, 0, 0, 6), 1},  // a tick lasts 5.49 hundredths
      {Centiseconds(1, 0, 0, 0), 65543},
      {kNoon, 786521},
      {Centiseconds(23, 59, 59, 85), 1573039},
      // One day of ticks ends 0.15 s before midnight: the counter has already started again.
      {Centiseconds(23, 59, 59, 86), 0},
      {Centiseconds(23, 59, 59, 99), 2},
  };
  for (const auto& [start, ticks] : cases) {
    StartHeadless("", start);
    EXPECT_EQ(pc::TickCounter(), ticks) << start;
  }
}

TEST(Timer, VirtualClockStartsAtItsTimeOfDayAndMovesOneTickPerWait) {
  StartHeadless("", Centiseconds(7, 5, 3, 2));
  const pc::TimeOfDay start = pc::GetTimeOfDay();
  EXPECT_EQ(start.hours, 7);
  EXPECT_EQ(start.minutes, 5);
  EXPECT_EQ(start.seconds, 3);
  EXPECT_EQ(start.hundredths, 2);
  // The start lies at some tick of the day, not at 0, so the loop compares with this first
  // reading.
  const uint32_t first = pc::TickCounter();
  for (uint32_t i = 1; i <= 40; ++i) {
    pc::WaitForTick();
    ASSERT_EQ(pc::TickCounter(), first + i);
    const pc::TimeOfDay t = pc::GetTimeOfDay();
    // The time is turned back into a tick to prove that clock and counter agree. The product needs
    // 64 bits: 2550302 x 1193182 is already about 3 x 10^12.
    const uint32_t centiseconds = Centiseconds(t.hours, t.minutes, t.seconds, t.hundredths);
    // The time of day lies in the tick the counter shows.
    EXPECT_EQ(static_cast<uint64_t>(centiseconds) * 1193182 / 6553600, first + i) << i;
  }
}

TEST(Timer, WrapsToZeroAtMidnightAndWaitsGoOnAcrossIt) {
  // This start is the last tick before the counter wraps, so a single wait crosses the boundary.
  StartHeadless("", Centiseconds(23, 59, 59, 85));
  EXPECT_EQ(pc::TickCounter(), pc::kTicksPerDay - 1);
  pc::WaitForTick();
  EXPECT_EQ(pc::TickCounter(), 0u);
  // The time of day restarts together with the counter. No part can be negative in a valid time,
  // so a sum of 0 means that all four are 0.
  const pc::TimeOfDay t = pc::GetTimeOfDay();
  EXPECT_EQ(t.hours + t.minutes + t.seconds + t.hundredths, 0);
  pc::WaitForTick();
  EXPECT_EQ(pc::TickCounter(), 1u);
}

TEST(Timer, RealClockWaitEndsOnTheNextTick) {
  pc::EmulatedPcOptions options;
  options.virtualClock = false;
  options.echoToStdout = false;
  pc::StartEmulatedPc(options);
  const uint32_t before = pc::TickCounter();
  pc::WaitForTick();
  const uint32_t after = pc::TickCounter();
  // The next tick, or one soon after it on a loaded machine.
  const uint32_t moved = (after + pc::kTicksPerDay - before) % pc::kTicksPerDay;
  // The difference was taken modulo a day, so a run that crosses the wrap still passes: from
  // 1573039 to 0 it is (0 + 1573040 - 1573039) = 1. The lower bound catches a wait that returns
  // early.
  EXPECT_GE(moved, 1u);
  EXPECT_LE(moved, 5u);
}

// The real clock's counter at a moment of the local day, in microseconds, from the rule of the
// BIOS: floor(t x 1193182 / 65536), set back to 0 at one day of ticks and at midnight.
uint32_t RealCounterAt(int64_t microseconds) {
  // Reducing to one day first is what sets the counter back at midnight, and lets callers pass
  // moments that run on into the next day.
  const int64_t ofDay = microseconds % (86400LL * 1000000);
  // The largest product, about 1.03 x 10^17, fits in 64 bits. The divisor is 65536 times the
  // million microseconds of a second, and the remainder then wraps the last fraction of a second
  // of the day to small counts.
  return static_cast<uint32_t>(static_cast<uint64_t>(ofDay) * 1193182 / 65536000000ULL %
                               pc::kTicksPerDay);
}

TEST(Timer, ARealClockWaitSleepsExactlyToTheNextChangeOfTheCounterEvenBeforeMidnight) {
  constexpr int64_t kSecond = 1000000;
  const std::vector<int64_t> moments = {
      0,
      1,
      54924,  // the last microsecond of tick 0
      54925,
      12 * 3600 * kSecond,
      86399 * kSecond + 860000,  // the counter has just wrapped, 0.14 s before midnight
      86399 * kSecond + 900000,
      86399 * kSecond + 990000,
      86400 * kSecond - 1,
  };
  // Two readings bracket each wait: one microsecond before its end the counter must be unchanged,
  // and at its end it must differ. At 0.01 s before midnight the counter shows 2 and midnight
  // resets it to 0, so the right wait is 10000 microseconds, shorter than a full tick.
  for (const int64_t now : moments) {
    const int64_t wait = pc::detail::MicrosecondsToNextTick(now);
    // A wait of 0 would let a sleeping loop spin without time passing, and this clock moves only
    // by its sleeps. The assertion also keeps the reading at now + wait - 1 from lying before now.
    ASSERT_GE(wait, 1) << now;
    EXPECT_EQ(RealCounterAt(now + wait - 1), RealCounterAt(now)) << now << " waits past a change";
    EXPECT_NE(RealCounterAt(now + wait), RealCounterAt(now)) << now << " ends before the change";
  }
}

// A host clock of its own: time passes only by the sleeps the machine asks for, and runs on
// past midnight into the next day.
class SleepOnlyHostClock : public host::Clock {
 public:
  // The start may be any moment from 0 up. The running value is never reduced to a day; only the
  // reading is, so midnight shows as a fall in the time of day, as on a real host.
  explicit SleepOnlyHostClock(int64_t startMicroseconds) : now_(startMicroseconds) {}
  int64_t LocalMicrosecondsOfDay() override { return now_ % (86400LL * 1000000); }
  void SleepMicroseconds(int64_t microseconds) override {
    // A sleep of zero or less leaves the time alone, so only Set can move it back.
    if (microseconds > 0) now_ += microseconds;
  }
  // The wall clock set forward or back.
  void Set(int64_t microseconds) { now_ = microseconds; }

 private:
  int64_t now_;
};

TEST(Timer, RealClockWaitsGoOnTickByTickAcrossLocalMidnight) {
  // The last second before midnight.
  pc::detail::MachineSetup setup;
  // The emulated clock takes ownership of the host clock, and its waits advance that clock at
  // once. The test thus crosses midnight without spending real time.
  setup.clock = pc::detail::MakeRealClock(std::make_unique<SleepOnlyHostClock>(86399LL * 1000000));
  setup.echoToStdout = false;
  pc::detail::InstallEmulatedPc(std::move(setup));
  // Observers see ticks only in mode 13h, so without this mode set nothing would be recorded.
  pc::SetVideoMode(pc::kGraphicsMode);
  uint64_t recorded = 0;
  pc::AddTickObserver(
      [&recorded](const uint8_t*, const uint8_t*, uint32_t ticks) { recorded += ticks; });
  bool wrapped = false;
  int waits = 0;
  // About a second and a half: through the counter's wrap and midnight.
  for (; waits < 28; ++waits) {
    // The counter is read on both sides of the wait. It must change each time, and a fall marks a
    // wrap or the reset at midnight. Twenty-eight ticks of about 0.055 s make 1.54 s, enough to
    // pass both from one second before midnight.
    const uint32_t before = pc::TickCounter();
    pc::WaitForTick();
    const uint32_t after = pc::TickCounter();
    ASSERT_NE(after, before) << waits;
    wrapped = wrapped || after < before;
  }
  EXPECT_TRUE(wrapped);
  // Each wait is one tick, never a day.
  EXPECT_EQ(recorded, static_cast<uint64_t>(waits));
}

TEST(Timer, RealClockCountsAWallClockSetBackOrFarForwardAsOneTick) {
  constexpr int64_t kNoonMicroseconds = 12LL * 3600 * 1000000;
  struct Case {
    int64_t setTo;
    uint64_t ticks;  // reported by the wait that follows: the jump and the tick waited for
  };
  // Noon is tick 786521 and ten minutes later is tick 797445. That jump is counted in full, and
  // the tick waited for makes 10925. A jump back, or one of more than 65536 ticks, counts as 1, so
  // with the waited tick the report is 2.
  const std::vector<Case> cases = {
      {kNoonMicroseconds - 3600LL * 1000000, 2},  // an hour back
      {kNoonMicroseconds + 7200LL * 1000000, 2},  // two hours forward: more than 65536 ticks
      {kNoonMicroseconds + 600LL * 1000000,       // ten minutes forward count as they are
       RealCounterAt(kNoonMicroseconds + 600LL * 1000000) - RealCounterAt(kNoonMicroseconds) + 1},
  };
  for (const Case& c : cases) {
    auto host = std::make_unique<SleepOnlyHostClock>(kNoonMicroseconds);
    // The reference is taken before the pointer is moved away. Moving the pointer does not move
    // the clock, so the test can still set the time while the machine owns it.
    SleepOnlyHostClock& wall = *host;
    pc::detail::MachineSetup setup;
    setup.clock = pc::detail::MakeRealClock(std::move(host));
    setup.echoToStdout = false;
    pc::detail::InstallEmulatedPc(std::move(setup));
    pc::SetVideoMode(pc::kGraphicsMode);
    uint64_t recorded = 0;
    pc::AddTickObserver(
        [&recorded](const uint8_t*, const uint8_t*, uint32_t ticks) { recorded += ticks; });
    // The clock is set after the observer is added and before the wait, so the jump is noticed
    // inside that wait and reported with its tick.
    wall.Set(c.setTo);
    pc::WaitForTick();
    EXPECT_EQ(recorded, c.ticks) << c.setTo;
  }
}

// ---------------------------------------------------------------------------------------------
// The keyboard and the key script.

TEST(Keyboard, AScriptedKeyArrivesWhenTheClockReachesItsTick) {
  // Script ticks count from the start of the run, not from midnight: the machine starts at noon,
  // tick 786521, and "3:a" arrives three ticks later.
  StartHeadless("3:a,5:enter");
  const uint32_t start = pc::TickCounter();
  for (int i = 0; i < 2; ++i) pc::WaitForTick();
  EXPECT_FALSE(pc::KeyAvailable());
  pc::WaitForTick();
  EXPECT_TRUE(pc::KeyAvailable());
  EXPECT_EQ(pc::TickCounter() - start, 3u);  // looking takes no time
  EXPECT_EQ(pc::ReadKey(), 0x1E61);
  // Nothing in the buffer: the key wait jumps the clock to the next scripted key.
  EXPECT_EQ(pc::ReadKey(), 0x1C0D);
  EXPECT_EQ(pc::TickCounter() - start, 5u);
}

TEST(Keyboard, BufferHoldsFifteenKeysAndDropsFurtherOnes) {
  std::string keys;
  // Builds "0:a,0:b" and so on up to "0:t", twenty keys due at the same tick. The first fifteen, a
  // to o, fill the buffer and the last five are lost.
  for (char c = 'a'; c <= 't'; ++c) keys += std::string(keys.empty() ? "" : ",") + "0:" + c;
  StartHeadless(keys + ",1:z");
  std::string taken;
  while (pc::KeyAvailable()) taken.push_back(static_cast<char>(pc::ReadKey() & 0xFF));
  EXPECT_EQ(taken, "abcdefghijklmno");
  // The key at tick 1 still arrives, so the overflow lost only the keys that found the buffer
  // full.
  EXPECT_EQ(pc::ReadKey() & 0xFF, 'z');
}

TEST(KeyboardDeathTest, AKeyWaitWithNoScriptedKeyLeftEndsWith124) {
  // The first read takes the scripted key. The second finds an empty buffer and an empty script,
  // and on a virtual clock no key could ever come, so the run ends instead of hanging.
  EXPECT_EXIT(
      {
        StartHeadless("0:a");
        pc::ReadKey();
        pc::ReadKey();
      },
      ExitedWithCode(124), "no key left");
}

TEST(KeyboardDeathTest, AHeadlessRunEndsWith124An65536TicksAfterItsLastKey) {
  // The limit counts from the last scripted key, or from the start when there is none: a key at
  // tick 100 gives 100 + 65536 = 65636.
  const std::vector<std::pair<std::string, int>> cases = {{"", 65536}, {"100:a", 65636}};
  for (const auto& [keys, lastTick] : cases) {
    EXPECT_EXIT(
        {
          StartHeadless(keys);
          for (int i = 1; i < lastTick; ++i) pc::WaitForTick();
          std::fprintf(stderr, "still running\n");
          pc::WaitForTick();
          std::fprintf(stderr, "ran on\n");
        },
        ExitedWithCode(124), "still running\nNo key for 65536 ticks")
        << keys;
  }
}

// ---------------------------------------------------------------------------------------------
// The console on the screen.

TEST(Console, CopiesItsTextAndTheLineReadToStandardOutput) {
  StartHeadless("0:x,0:enter", kNoon, true);
  // Capture begins after the machine has started and before the first write, so it holds exactly
  // what the console echoes. The typed x and the line feed of Enter are expected there too, while
  // Cyrillic goes out as UTF-8.
  testing::internal::CaptureStdout();
  pc::ConsoleWrite("Loading...");
  pc::ConsoleWrite(" [OK]");
  EXPECT_EQ(pc::ConsoleReadLine(), "x");
  pc::ConsoleWriteLine("QHeap - Не удалось");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Loading... [OK]x\nQHeap - Не удалось\n");
  EXPECT_EQ(TextRow(0), Padded("Loading... [OK]x"));
  // The screen holds code page 866: Н is 8Dh, е A5h.
  EXPECT_EQ(TextRow(1), Padded("QHeap - \x8D\xA5 \xE3\xA4\xA0\xAB\xAE\xE1\xEC"));
  const host::ScreenState screen = pc::Screen();
  EXPECT_EQ(screen.cursorRow, 2);
  EXPECT_EQ(screen.cursorColumn, 0);
}

TEST(Console, ReadLineLetsBackspaceRemoveTheLastCharacterAndIgnoresOtherKeys) {
  // The first backspace meets an empty line and must leave the prompt alone. After a and b the
  // second removes b, Esc adds nothing, and c makes "ac".
  StartHeadless("0:backspace,0:a,0:b,0:backspace,0:esc,0:c,0:enter,0:z");
  pc::ConsoleWrite(">");
  EXPECT_EQ(pc::ConsoleReadLine(), "ac");
  EXPECT_EQ(TextRow(0), Padded(">ac"));
  EXPECT_EQ(pc::ReadKey() & 0xFF, 'z');  // the line read stops at Enter
}

TEST(Console, TextWrapsAtTheEndOfARowAndScrollsAtTheBottom) {
  StartHeadless();
  pc::ConsoleWrite(std::string(80, 'a') + "b");
  EXPECT_EQ(TextRow(0), std::string(80, 'a'));
  EXPECT_EQ(TextRow(1), Padded("b"));
  pc::ConsoleWrite("\r");
  for (int i = 1; i <= 24; ++i) pc::ConsoleWriteLine("line " + std::to_string(i));
  // 25 lines were started: the first scrolled away, a blank bottom row took the cursor.
  EXPECT_EQ(TextRow(0), Padded("line 1"));
  EXPECT_EQ(TextRow(23), Padded("line 24"));
  EXPECT_EQ(TextRow(24), Padded(""));
  // The row that scrolling brings in must have attribute 7 as well as blanks, or text written
  // there later could be invisible.
  EXPECT_EQ(pc::Screen().text[24 * 80] >> 8, 7);
  EXPECT_EQ(pc::Screen().cursorRow, 24);
}

// The 8 x 8 cell at a teletype column of row 0 in mode 13h, as "#" for colour 7 and "." for 0.
std::string GraphicsCell(int column) {
  std::string cell;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      // Memory is 320 bytes to a line and a teletype column is 8 pixels wide. A pixel that is
      // neither colour becomes '?', which tells untouched memory from drawn background.
      const uint8_t pixel = pc::GraphicsMemory()[y * 320 + column * 8 + x];
      cell.push_back(pixel == 7 ? '#' : pixel == 0 ? '.' : '?');
    }
  }
  return cell;
}

std::string GlyphCell(uint8_t code) {
  std::string cell;
  for (int y = 0; y < 8; ++y) {
    // Bit 80h is the leftmost pixel. The characters match those of GraphicsCell, so the two
    // strings compare directly.
    for (int x = 0; x < 8; ++x) cell.push_back(vga::Glyph8x8(code)[y] & (0x80 >> x) ? '#' : '.');
  }
  return cell;
}

TEST(Teletype, DrawsGlyphsInModeThirteenAtTheCursorAndBackspaceRubsThemOut) {
  StartHeadless("0:M,0:backspace,0:enter");
  pc::SetVideoMode(pc::kGraphicsMode);
  // Colour 99 is used by neither glyph nor background, so a cell that still reads as 64 '?' was
  // never drawn.
  std::fill(pc::GraphicsMemory(), pc::GraphicsMemory() + pc::kGraphicsMemorySize, uint8_t{99});
  pc::ConsoleWrite("A");
  EXPECT_EQ(GraphicsCell(0), GlyphCell('A'));
  EXPECT_NE(GlyphCell('A'), std::string(64, '.'));
  EXPECT_EQ(GraphicsCell(1), std::string(64, '?'));
  EXPECT_EQ(pc::ConsoleReadLine(), "");
  // M was drawn at column 1 and then rubbed out. The cell must now be background, not the 99 it
  // held before, which shows that backspace draws a blank instead of only moving the cursor.
  EXPECT_EQ(GraphicsCell(1), std::string(64, '.'));
  EXPECT_EQ(GraphicsCell(0), GlyphCell('A'));
  const host::ScreenState screen = pc::Screen();
  EXPECT_EQ(screen.cursorRow, 1);
  EXPECT_EQ(screen.cursorColumn, 0);
}

TEST(Teletype, WrapsAtFortyColumnsInModeThirteen) {
  StartHeadless();
  pc::SetVideoMode(pc::kGraphicsMode);
  // Forty characters fill row 0 and the forty-first stands at column 0 of row 1, leaving the
  // cursor at column 1.
  pc::ConsoleWrite(std::string(41, 'W'));
  const host::ScreenState screen = pc::Screen();
  EXPECT_EQ(screen.cursorRow, 1);
  EXPECT_EQ(screen.cursorColumn, 1);
}

TEST(Font, HasDistinctGlyphsForLettersDigitsAndCyrillic) {
  // A, a, 0, Ж, ж, я and the box corner: each drawn and no two alike.
  const std::vector<uint8_t> codes = {'A', 'a', '0', 0x86, 0xA6, 0xEF, 0xC9};
  for (size_t i = 0; i < codes.size(); ++i) {
    EXPECT_NE(GlyphCell(codes[i]), std::string(64, '.')) << int{codes[i]};
    // Comparing with the earlier codes only covers each pair once and never compares a glyph with
    // itself.
    for (size_t j = 0; j < i; ++j) EXPECT_NE(GlyphCell(codes[i]), GlyphCell(codes[j]));
  }
  EXPECT_EQ(GlyphCell(' '), std::string(64, '.'));
}

TEST(Font, TheTextModesGlyphsStandAtTheirCodePage866Positions) {
  // Cyrillic capitals and small letters drawn as the Latin letters of the same shape: the font's
  // own order differs from code page 866, so each matches only through the font's Unicode table.
  const std::pair<uint8_t, char> kLookAlikes[] = {
      {0x80, 'A'}, {0x82, 'B'}, {0x85, 'E'}, {0x8D, 'H'}, {0x8E, 'O'},
      {0x90, 'P'}, {0x91, 'C'}, {0xAE, 'o'}, {0xE0, 'p'}, {0xE1, 'c'},
  };
  for (const auto& [cyrillic, latin] : kLookAlikes) {
    EXPECT_EQ(vga::Glyph8x16(cyrillic), vga::Glyph8x16(static_cast<uint8_t>(latin)))
        << std::hex << int{cyrillic};
    // The next Latin letter must differ; without this a font with the same picture everywhere
    // would pass.
    EXPECT_NE(vga::Glyph8x16(cyrillic), vga::Glyph8x16(static_cast<uint8_t>(latin + 1)))
        << std::hex << int{cyrillic};
  }
}

TEST(Font, BothFontsHoldTheBlocksAndLinesOfCodePage866) {
  // Rows of the 8 x 8 font at 0, 3 and 7 and of the 8 x 16 font at 0, 7 and 15.
  const struct {
    uint8_t code;
    uint8_t top, middle, bottom;
  } cases[] = {
      {0x00, 0x00, 0x00, 0x00}, {0x20, 0x00, 0x00, 0x00}, {0xDB, 0xFF, 0xFF, 0xFF},
      {0xDD, 0xF0, 0xF0, 0xF0}, {0xDE, 0x0F, 0x0F, 0x0F}, {0xDC, 0x00, 0x00, 0xFF},
      {0xDF, 0xFF, 0xFF, 0x00}, {0xB3, 0x18, 0x18, 0x18}, {0xBA, 0x36, 0x36, 0x36},
  };
  // The half blocks tell the halves of the cell apart: 0xDC is empty at the sampled middle row and
  // full at the bottom, 0xDF the other way round. 0xDD and 0xDE do the same for the left four
  // pixels, F0h, and the right four, 0Fh.
  for (const auto& c : cases) {
    const uint8_t* small = vga::Glyph8x8(c.code);
    const vga::Glyph16& large = vga::Glyph8x16(c.code);
    EXPECT_EQ(small[0], c.top) << std::hex << int{c.code};
    EXPECT_EQ(small[3], c.middle) << std::hex << int{c.code};
    EXPECT_EQ(small[7], c.bottom) << std::hex << int{c.code};
    EXPECT_EQ(large[0], c.top) << std::hex << int{c.code};
    EXPECT_EQ(large[6], c.middle) << std::hex << int{c.code};
    EXPECT_EQ(large[15], c.bottom) << std::hex << int{c.code};
  }
  // The single horizontal line reaches both edges of its cell, to join the ninth column.
  const vga::Glyph16& line = vga::Glyph8x16(0xC4);
  EXPECT_TRUE(std::find(line.begin(), line.end(), 0xFF) != line.end());
  EXPECT_TRUE(std::find(vga::Glyph8x8(0xC4), vga::Glyph8x8(0xC4) + 8, 0xFF) !=
              vga::Glyph8x8(0xC4) + 8);
}

// ---------------------------------------------------------------------------------------------
// Video and the observers of the ticks.

TEST(Video, ModeSetClearsTheScreenAndTheDacKeepsSixBitsWrappingPast255) {
  StartHeadless();
  pc::SetVideoMode(pc::kGraphicsMode);
  pc::GraphicsMemory()[100] = 5;
  const uint8_t colors[] = {63, 255, 1, 10, 20, 30};
  // Two colours are written from entry 255: the first goes there and the second wraps to entry 0.
  // The component 255 keeps its low six bits and reads back as 63.
  pc::DacWrite(255, colors, 2);
  EXPECT_EQ(pc::Dac()[255 * 3 + 0], 63);
  EXPECT_EQ(pc::Dac()[255 * 3 + 1], 63);
  EXPECT_EQ(pc::Dac()[0], 10);
  EXPECT_EQ(pc::DacTo8Bit(63), 255);
  EXPECT_EQ(pc::DacTo8Bit(0), 0);
  pc::SetVideoMode(pc::kGraphicsMode);
  EXPECT_EQ(pc::GraphicsMemory()[100], 0);
}

TEST(TickObservers, SeeEachRunOfTicksInModeThirteenWithItsLength) {
  StartHeadless("9:enter");
  std::vector<std::pair<uint8_t, uint32_t>> runs;  // first pixel, ticks
  const int id =
      pc::AddTickObserver([&runs](const uint8_t* graphics, const uint8_t*, uint32_t ticks) {
        // The pixel is copied during the call, so each run is tied to the picture that stood on
        // the screen while its ticks passed.
        runs.emplace_back(graphics[0], ticks);
      });
  pc::WaitForTick();  // text mode: not seen
  pc::SetVideoMode(pc::kGraphicsMode);
  pc::GraphicsMemory()[0] = 1;
  pc::WaitForTick();
  pc::GraphicsMemory()[0] = 2;
  pc::ReadKey();  // jumps from tick 2 to tick 9
  // After removal a further tick must add nothing, so the list stays at two runs: one tick with
  // pixel 1, then 9 - 2 = 7 ticks with pixel 2.
  pc::RemoveTickObserver(id);
  pc::WaitForTick();
  EXPECT_EQ(runs, (std::vector<std::pair<uint8_t, uint32_t>>{{1, 1}, {2, 7}}));
}

// A display that records what it is shown and types keys it was given.
class FakeDisplay : public host::Display {
 public:
  // The counter belongs to the test and must outlive the display. The window counts as closed at
  // the poll numbered pollsBeforeClose.
  FakeDisplay(std::vector<uint16_t> keys, int pollsBeforeClose, int* shows)
      : keys_(std::move(keys)), pollsLeft_(pollsBeforeClose), shows_(shows) {}
  void Show(const host::ScreenState&) override { ++*shows_; }
  bool Poll(const std::function<void(uint16_t)>& pushKey) override {
    // Keys are handed over at the first poll and then cleared, so none is typed twice.
    for (const uint16_t key : keys_) pushKey(key);
    keys_.clear();
    // With a count of 3 the first two polls return true and the third returns false.
    return --pollsLeft_ > 0;
  }
  void Sleep(int) override {}

 private:
  std::vector<uint16_t> keys_;
  int pollsLeft_;
  int* shows_;
};

class FakeRecorder : public host::Recorder {
 public:
  void AddFrame(const uint8_t*, const uint8_t*, uint32_t ticks) override {
    // Written to standard error because that is the stream a death test matches.
    std::fprintf(stderr, "frame %u\n", ticks);
  }
  bool Finish() override {
    std::fprintf(stderr, "finished\n");
    return true;
  }
};

TEST(Window, KeysTypedInTheWindowReachTheBufferAndTheScreenIsShownInWaits) {
  int shows = 0;
  pc::detail::MachineSetup setup;
  setup.clock = pc::detail::MakeVirtualClock(kNoon);
  setup.echoToStdout = false;
  setup.display = std::make_unique<FakeDisplay>(std::vector<uint16_t>{0x1E61}, 1000, &shows);
  pc::detail::InstallEmulatedPc(std::move(setup));
  EXPECT_EQ(pc::ReadKey(), 0x1E61);
  // The count so far is taken as a base, since the key wait may have shown the screen too. After
  // it, one tick wait and one notice of written graphics memory must each show it once.
  const int before = shows;
  pc::WaitForTick();
  pc::GraphicsMemoryWritten();
  EXPECT_EQ(shows, before + 2);
}

TEST(WindowDeathTest, ClosingTheWindowCompletesTheRecordingAndEndsWithZero) {
  // The display closes at its third poll, so the endless loop ends from inside a wait. The pattern
  // asks for two frames of one tick each and then the finish, in that order.
  EXPECT_EXIT(
      {
        int shows = 0;
        pc::detail::MachineSetup setup;
        setup.clock = pc::detail::MakeVirtualClock(kNoon);
        setup.display = std::make_unique<FakeDisplay>(std::vector<uint16_t>{}, 3, &shows);
        setup.recorder = std::make_unique<FakeRecorder>();
        pc::detail::InstallEmulatedPc(std::move(setup));
        pc::SetVideoMode(pc::kGraphicsMode);
        for (;;) pc::WaitForTick();
      },
      ExitedWithCode(0), "frame 1\nframe 1\nfinished\n");
}

TEST(RecordingDeathTest, AReturnFromMainCompletesTheRecording) {
  // std::exit runs the same exit handlers as a return from main, and the recording must be
  // completed there. No graphics mode is set, so Finish is expected even without a frame.
  EXPECT_EXIT(
      {
        pc::detail::MachineSetup setup;
        setup.clock = pc::detail::MakeVirtualClock(kNoon);
        setup.recorder = std::make_unique<FakeRecorder>();
        pc::detail::InstallEmulatedPc(std::move(setup));
        std::exit(0);
      },
      ExitedWithCode(0), "finished");
}

// ---------------------------------------------------------------------------------------------
// The terminal tools.

TEST(Terminal, ReadKeyReturnsAtOnceAtTheEndOfInputAndTakesOneByteOtherwise) {
  // The time limit turns a key wait that never returns into a failed test. At the end of input the
  // key code is 0.
  testsupport::RunOptions none;
  none.timeoutSeconds = 20;
  const auto closed = testsupport::Run(READ_KEY_PROBE, {}, none);
  EXPECT_FALSE(closed.timedOut);
  EXPECT_EQ(closed.exitCode, 0);
  EXPECT_EQ(closed.out, "waiting\nkey 0\n");
  testsupport::RunOptions typed;
  typed.closeStdin = false;
  typed.stdinText = "qw";
  typed.timeoutSeconds = 20;
  const auto piped = testsupport::Run(READ_KEY_PROBE, {}, typed);
  // 0x1071 is scan code 10h with the character q, 71h. The w stays unread.
  EXPECT_EQ(piped.out, "waiting\nkey " + std::to_string(0x1071) + "\n");
}

TEST(EmbeddedTerminal, ExitThrowsTheCodeWritesNothingAndReadsTheEndOfInput) {
  pc::StartEmbeddedTerminal();
  // Capture covers the whole use of the machine, including the exits, and is compared with the
  // empty string only at the end.
  testing::internal::CaptureStdout();
  pc::ConsoleWriteLine("not shown");
  EXPECT_EQ(pc::ReadKey(), 0);
  EXPECT_EQ(pc::ConsoleReadLine(), "");
  const uint32_t before = pc::TickCounter();
  pc::WaitForTick();  // on the virtual clock: no sleep
  EXPECT_EQ(pc::TickCounter(), before + 1);
  for (const int code : {0, 65, 124}) {
    // Exit leaves by throwing ProgramEnded, so the caller keeps running and can read the code from
    // the exception.
    try {
      pc::Exit(code);
    } catch (const pc::ProgramEnded& ended) {
      EXPECT_EQ(ended.code, code);
    }
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // Puts a process-ending terminal back, so that Exit in a later test does not throw.
  pc::StartTerminal();
}

TEST(TerminalDeathTest, ExitStillEndsTheProcessAfterAnEmbeddedTerminalIsReplaced) {
  // The order is the point: the embedded machine goes first and its replacement must undo the
  // throwing Exit.
  pc::StartEmbeddedTerminal();
  pc::StartTerminal();
  EXPECT_EXIT(pc::Exit(7), ExitedWithCode(7), "");
}

}  // namespace
