// Inside the PC layer: the one small interface that each kind of machine implements (the
// terminal of the tools in pc/terminal_machine.cpp, the emulated PC of `cartoon` in
// pc/emulated_pc.cpp). The free functions of pc/pc.h hand each call to the machine
// of the process.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "host/display.h"
#include "pc/pc.h"
#include "vga_adapter.h"

namespace pc::detail {

class Machine {
 public:
  virtual ~Machine() = default;

  // Ends the machine's work before the program ends or another machine takes its place:
  // completes a recording, closes the window, flushes standard output. It stays usable headless.
  // Returns false when output was lost on the way (a recording whose write failed).
  virtual bool Finish() = 0;

  virtual void ConsoleWrite(std::string_view text) = 0;
  virtual void ConsoleWriteLine(std::string_view text) = 0;
  virtual std::string ConsoleReadLine() = 0;

  virtual bool KeyAvailable() = 0;
  virtual uint16_t ReadKey() = 0;

  virtual uint32_t TickCounter() = 0;
  virtual void WaitForTickAfter(uint32_t counter) = 0;
  virtual TimeOfDay GetTimeOfDay() = 0;

  virtual void SetVideoMode(uint8_t mode) = 0;
  virtual void GraphicsMemoryWritten() = 0;
  virtual host::ScreenState Screen() const = 0;

  virtual int AddTickObserver(TickObserver observer) = 0;
  virtual void RemoveTickObserver(int id) = 0;

  // Whether Exit throws ProgramEnded rather than ending the process (an embedded terminal).
  virtual bool EndsByThrow() const { return false; }
  // Exit's first step: a machine that replays a run may stop the end there (by throwing) and
  // take the run elsewhere.
  virtual void BeforeExit(int /*code*/) {}

  // The adapter's memory, which every machine has.
  VgaAdapter& Vga() { return vga_; }

 protected:
  VgaAdapter vga_;
};

// Replaces the machine of the process, finishing the one before.
void InstallMachine(std::unique_ptr<Machine> machine);

// The terminal of a tool, on the operating system's terminal and clock.
std::unique_ptr<Machine> MakeTerminalMachine();
// The terminal of a host that runs the units inside its own process (StartEmbeddedTerminal).
std::unique_ptr<Machine> MakeEmbeddedTerminalMachine(ConsoleLines lines);

// Writes one line of the PC layer's own on standard error.
void ReportLine(const std::string& line);

// Finishes the machine (a recording is completed, but the window is only let go), writes the line
// and ends the process at once with code, running no exit handler: for a display whose
// connection is gone, which nothing may call on again.
[[noreturn]] void FinishAndEndAtOnce(const std::string& line, int code);

// Ends the program for an end signal (SIGINT, SIGTERM, SIGHUP) that has arrived: finishes the
// machine as Exit does, then dies of the signal.
[[noreturn]] void ExitBySignal(int signal);

}  // namespace pc::detail
