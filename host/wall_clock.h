// The wall clock of the local day, and sleeping on it: the real clock under the PC's timer.
#pragma once

#include <cstdint>
#include <memory>

namespace host {

class Clock {
 public:
  virtual ~Clock() = default;
  // Microseconds since the last local midnight.
  virtual int64_t LocalMicrosecondsOfDay() = 0;
  // Sleeps for the given time (nothing when it is 0 or less).
  virtual void SleepMicroseconds(int64_t microseconds) = 0;
};

// The operating system's clock (the browser's in the web build).
std::unique_ptr<Clock> OsClock();

}  // namespace host
