// The PC that the three programs run on: the services of DOS, the BIOS and the VGA adapter that
// their logic needs, and nothing else. The machine is one per process, as the real one was: these
// are free functions over that one machine, like interrupt calls.
//
// Two kinds of machine:
//  - a terminal tool (IMGCONV, ArcMake): the console is standard output, a key comes from the
//    terminal or from standard input;
//  - the emulated PC of `cartoon`: a text screen of 80 x 25 and VGA mode 13h with its DAC, a
//    BIOS keyboard buffer, the BIOS timer tick counter and the time of day, shown in a window or
//    nowhere (headless), on the real or on a virtual clock (see StartEmulatedPc).
//
// Each is an implementation of one interface (pc/machine.h), chosen once at start-up with
// its clock; these free functions hand every call to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/timer.h"
#include "base/vga.h"
#include "host/display.h"
#include "host/wall_clock.h"

namespace pc {

// ---------------------------------------------------------------------------------------------
// Start and end of a program.

// A terminal tool: console on standard output.
void StartTerminal();

// What Exit throws on an embedded terminal instead of ending the process.
struct ProgramEnded {
  int code;
};
// A terminal for a host that runs the tools' units many times inside its own process (a
// fuzzer): the console writes nowhere, the input is at its end from the start, the clock is
// virtual, and Exit finishes the machine and throws ProgramEnded{code}, which the host catches.
// The real programs never start one, so their end is unchanged. With lines, each line the console
// writes is handed to it (a host that runs a tool's unit and reports its refusals in its words).
using ConsoleLines = std::function<void(std::string_view line)>;
void StartEmbeddedTerminal(ConsoleLines lines = nullptr);

// The emulated PC, configured from the environment (CARTOON_DISPLAY, CARTOON_CLOCK, CARTOON_KEYS,
// CARTOON_RECORD, CARTOON_RECORD_SCALE, CARTOON_RECORD_FROM, CARTOON_RECORD_TO, CARTOON_PAUSE_AT).
// A malformed value writes one line naming the variable and what it accepts and ends the program
// with exit code 64, as does a recording in a format this build cannot write; a window that cannot
// be opened ends it with exit code 69, a recording that cannot be created with exit code 73, as is
// one that names a file of readFiles, the files the program reads. These lines go to standard
// error. Calling it again starts a fresh machine (the tick observers of the old one are dropped).
void StartEmulatedPc(const std::vector<std::string>& readFiles);
void StartEmulatedPc();

// The emulated PC configured directly, for tests that run the machine inside their own process.
struct EmulatedPcOptions {
  bool window = false;                       // CARTOON_DISPLAY=window
  bool virtualClock = true;                  // CARTOON_CLOCK=virtual...
  uint32_t startCentiseconds = 12 * 360000;  // virtual start time of day, in 1/100 s
  std::string keys;                          // CARTOON_KEYS syntax
  std::string record;                        // CARTOON_RECORD path, empty for none
  std::string recordScale;                   // CARTOON_RECORD_SCALE syntax, empty for the default
  std::vector<std::string> readFiles;        // files the program reads: never the recording
  bool echoToStdout = true;                  // copy of the console on standard output
  // The wall clock under the real clock (virtualClock false), and whose pace a window's show goes
  // on at after a move: null is the operating system's; a test hands in one of its own.
  std::shared_ptr<host::Clock> wallClock;
  // The ticks the recording keeps (CARTOON_RECORD_FROM, CARTOON_RECORD_TO), both included.
  uint64_t recordFrom = 0;
  uint64_t recordTo = UINT64_MAX;
  // CARTOON_PAUSE_AT: a display with a keyboard opens paused at this tick.
  std::optional<uint32_t> pauseAt;
  // The display to show on instead of opening the window, for a test; window is then ignored.
  std::shared_ptr<host::Display> display;
};
void StartEmulatedPc(const EmulatedPcOptions& options);

// Runs the program on the emulated PC started from the environment as StartEmulatedPc(readFiles)
// starts it: body is its whole run from its start, and its return ends the program with exit
// code 0. A window's time controls move the run to other moments: the PC then stops body inside
// one of its waits by an exception of its own (which the program must let pass), unwinding it so
// that its destructors free what it holds, and runs it again from its start on a fresh machine,
// replayed up to that moment. body must therefore keep nothing from one run to the next.
[[noreturn]] void RunEmulatedPc(const std::vector<std::string>& readFiles,
                                const std::function<void()>& body);
// The same on a machine configured directly, for tests: returns once body has returned for good.
void RunEmulatedPc(const EmulatedPcOptions& options, const std::function<void()>& body);

// Ends the program: completes a recording, closes the window, flushes standard output, exits.
[[noreturn]] void Exit(int code);

// ---------------------------------------------------------------------------------------------
// Console (DOS CON through the BIOS teletype on the PC; standard output for terminal tools).
// Text is UTF-8; the PC's screen stores it in code page 866, as the real adapter's font does.

void ConsoleWrite(std::string_view text);      // at the cursor, no line end
void ConsoleWriteLine(std::string_view text);  // text, then the line end
// Reads one line from the keyboard: keys until Enter, printable characters echoed at the cursor,
// Backspace removes the last one; ends the line on screen. Returns the text typed.
std::string ConsoleReadLine();

// ---------------------------------------------------------------------------------------------
// Keyboard (BIOS interrupt 16h). A key is (scan code << 8) | ASCII code.

bool KeyAvailable();  // function 01h: a key is waiting; it stays in the buffer
uint16_t ReadKey();   // function 00h: waits for a key, removes it and returns it

// ---------------------------------------------------------------------------------------------
// Timer (BIOS data area 0040:006C) and time of day (DOS function 2Ch).

// The 8254 timer runs at 1193182 Hz and the BIOS counts one tick per 65536 of its cycles.
constexpr uint32_t kTimerHz = timer::kTimerHz;
constexpr uint32_t kTimerDivisor = timer::kTimerDivisor;
// The BIOS sets the counter back to 0 when it reaches 0x1800B0, one day of ticks.
constexpr uint32_t kTicksPerDay = timer::kTicksPerDay;

// The tick counter: one consistent 32-bit value, 0 to kTicksPerDay - 1.
uint32_t TickCounter();
// Returns once the tick counter has moved on from the value it had at the call, sleeping until
// then (on the virtual clock: moves it on by exactly one tick, across midnight as the BIOS does).
void WaitForTick();
// Returns once the tick counter has moved on from counter, a value read from TickCounter; at
// once when it already has. A tick between that read and the call is not waited for again.
void WaitForTickAfter(uint32_t counter);

struct TimeOfDay {
  uint8_t hours, minutes, seconds, hundredths;
};
TimeOfDay GetTimeOfDay();

// ---------------------------------------------------------------------------------------------
// Video (BIOS interrupt 10h, VGA DAC ports 3C8h/3C9h, graphics memory at A000:0000).

constexpr uint8_t kTextMode = vga::kTextMode;
constexpr uint8_t kGraphicsMode = vga::kGraphicsMode;
constexpr int kScreenWidth = vga::kScreenWidth;
constexpr int kScreenHeight = vga::kScreenHeight;
constexpr size_t kGraphicsMemorySize = vga::kScreenBytes;

void SetVideoMode(uint8_t mode);  // clears the screen, as the BIOS does
uint8_t VideoMode();
uint8_t* GraphicsMemory();  // kGraphicsMemorySize bytes, one per pixel in mode 13h
// Writes count colours (3 bytes each, 6-bit red, green, blue) into the DAC from index first on,
// wrapping past 255 as the DAC's index does. The display shows the change at once.
void DacWrite(uint8_t first, const uint8_t* rgb, size_t count);
const uint8_t* Dac();  // 256 x 3 six-bit components
// Tells the display that the graphics memory has been written (after a copy to the screen).
void GraphicsMemoryWritten();

// 8-bit display value of a 6-bit DAC component: 63 becomes 255.
using vga::DacTo8Bit;

// ---------------------------------------------------------------------------------------------
// The screen as it stands, as a display is shown it: for the tools that save it and for tests.
host::ScreenState Screen();

// Observation of the screen, for recording and for tests: called once for every run of timer
// ticks that ends while the adapter is in mode 13h, with the graphics memory and the DAC as they
// stand at the end of that run and the number of ticks it spans (a wait of k ticks on the virtual
// clock gives one call with k). Returns an id for RemoveTickObserver.
using TickObserver =
    std::function<void(const uint8_t* graphics, const uint8_t* dac, uint32_t ticks)>;
int AddTickObserver(TickObserver observer);
void RemoveTickObserver(int id);

}  // namespace pc
