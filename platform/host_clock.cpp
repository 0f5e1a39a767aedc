// The host's clocks and sleep, for the real clock of the emulated PC.
#include <time.h>

#include <chrono>
#include <thread>

#include "platform/host.h"

namespace pc::host {

int64_t MonotonicMicroseconds() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int64_t LocalMicrosecondsOfDay() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  ::localtime_r(&now.tv_sec, &local);
  const int64_t seconds = (local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec;
  // A leap second (tm_sec 60) stays inside the day.
  const int64_t capped = seconds < 86400 ? seconds : 86399;
  return capped * 1000000 + now.tv_nsec / 1000;
}

void SleepMicroseconds(int64_t microseconds) {
  if (microseconds > 0) std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
}

}  // namespace pc::host
