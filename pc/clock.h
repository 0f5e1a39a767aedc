// The time the PC's timer counts: the BIOS tick counter and the time of day, on the host's real
// clock or on a virtual one that passes only while the program waits. A machine is handed its
// clock at start-up; the clock tells the machine, through TimeHooks, when ticks pass.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "host/wall_clock.h"
#include "pc/pc.h"

namespace pc::detail {

// A wall clock set back, or forward by more than an hour of ticks (65536), counts as one tick;
// a headless run gives up after as long without a scripted key.
constexpr uint64_t kIdleTickLimit = 65536;

// What the machine does while and after ticks pass.
class TimeHooks {
 public:
  virtual ~TimeHooks() = default;
  // The count of ticks since start-up has grown: scripted keys whose tick has come arrive.
  virtual void TicksCounted() = 0;
  // A wait has let ticks pass: the run of them goes to the tick observers.
  virtual void RunOfTicksEnded() = 0;
  // The screen is shown and the window's keys are taken.
  virtual void Show() = 0;
  // After a wait: a headless run that can never get another key ends here.
  virtual void CheckIdle() = 0;
  // Sleeps until the window has an event or the time has passed; false when there is no window
  // to sleep on.
  virtual bool WaitForEvents(int64_t microseconds) = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Called once by the machine that owns the clock, before any other call.
  void Attach(TimeHooks& hooks) { hooks_ = &hooks; }

  // The tick counter, 0 to kTicksPerDay - 1 (a real clock reads the host's time and counts the
  // ticks that have passed).
  virtual uint32_t Counter() = 0;
  // Ticks since start-up, as of the last reading: the key script's time.
  virtual uint64_t Elapsed() const = 0;
  virtual TimeOfDay Now() = 0;
  // Lets the counter move on from counter, a value it was read as; returns at once when it
  // already has.
  virtual void PassTick(uint32_t counter) = 0;
  // A key wait with an empty buffer: lets time pass toward nextKeyTick, the tick of the next
  // scripted key (none: only the window can bring one).
  virtual void PassTimeForKey(std::optional<uint64_t> nextKeyTick) = 0;

  // Whether time passes at the wall clock's pace; the virtual clock's passes only in waits.
  virtual bool Paced() const = 0;
  // The time of day (in 1/100 s) a virtual clock starts at to replay this clock's run: its
  // counter, its time of day and so its random seed. A real clock's is the moment its first tick
  // began, as its time of day is read from its counter.
  virtual uint32_t StartCentiseconds() const = 0;
  // Time stood still (the PC was paused): what passed on the wall meanwhile is not counted, and
  // the counter goes on from where it stood.
  virtual void Resume() {}

 protected:
  TimeHooks& Hooks() { return *hooks_; }

 private:
  TimeHooks* hooks_ = nullptr;
};

// The host's wall clock, counted from the moment of the call.
std::unique_ptr<Clock> MakeRealClock(std::shared_ptr<host::Clock> host);
// The host's wall clock's pace, going on from a moment of a run that started at the time of day
// startCentiseconds: elapsed ticks have passed, and the counter stands where a virtual clock from
// that start would have it.
std::unique_ptr<Clock> MakeRealClockFrom(std::shared_ptr<host::Clock> host,
                                         uint32_t startCentiseconds, uint64_t elapsed);
// A clock that starts at the given time of day (in 1/100 s) and jumps to the end of each wait.
std::unique_ptr<Clock> MakeVirtualClock(uint32_t startCentiseconds);

// The counter at a moment of the local day, by the BIOS's rule.
uint32_t CounterAtMicroseconds(int64_t microsecondsOfDay);
// Microseconds from a moment of the local day to the next change of the real clock's tick
// counter (a tick boundary, or midnight): at least 1.
int64_t MicrosecondsToNextTick(int64_t microsecondsOfDay);

}  // namespace pc::detail
