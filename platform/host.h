// The operating system's services under the PC layer: the terminal, standard input, the clock
// of the day and the signals that end a program. Implemented in platform/host_*.cpp, the only
// core files that include OS headers. A machine is handed its host at start-up, so a test can hand
// in one of its own.
#pragma once

#include <cstdint>
#include <memory>

namespace pc {

// The wall clock of the local day, and sleeping on it.
class HostClock {
 public:
  virtual ~HostClock() = default;
  // Microseconds since the last local midnight.
  virtual int64_t LocalMicrosecondsOfDay() = 0;
  // Sleeps for the given time (nothing when it is 0 or less).
  virtual void SleepMicroseconds(int64_t microseconds) = 0;
};

// Standard input of a terminal tool.
class HostTerminal {
 public:
  virtual ~HostTerminal() = default;
  // One byte, read in raw mode (no line editing, no echo) when standard input is a terminal; -1
  // at the end of input or on an error.
  virtual int ReadKeyByte() = 0;
  // One byte as it comes (line-buffered on a terminal); -1 at the end of input.
  virtual int ReadInputByte() = 0;
};

std::unique_ptr<HostClock> OsClock();

// The signals that ask a program to end (SIGINT, SIGTERM, SIGHUP), caught so that it can complete
// what it writes first: the handler only notes the signal, and the program's waits ask for it
// (platform/host_signals.cpp). A signal the program was started ignoring stays ignored; a second
// one ends the program at once.
void CatchEndSignals();
// The end signal that has arrived since CatchEndSignals, or 0.
int EndSignal();
// Ends the process as the signal asks: its default action, raised again (exit code 128 + the
// signal's number, should the process live on).
[[noreturn]] void DieOfSignal(int signal);
std::unique_ptr<HostTerminal> OsTerminal();

}  // namespace pc
