// The operating system's clock of the day and its sleep.
#include "host/wall_clock.h"

#include <time.h>

#include "host/system.h"

namespace host {

namespace {

class OsHostClock final : public Clock {
 public:
  int64_t LocalMicrosecondsOfDay() override {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    ::localtime_r(&now.tv_sec, &local);
    const int64_t seconds = (local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec;
    // A leap second (tm_sec 60) stays inside the day.
    const int64_t capped = seconds < 86400 ? seconds : 86399;
    return capped * 1000000 + now.tv_nsec / 1000;
  }

  void SleepMicroseconds(int64_t microseconds) override {
    if (microseconds > 0) system::Sleep(microseconds);
  }
};

}  // namespace

std::unique_ptr<Clock> OsClock() {
  return std::make_unique<OsHostClock>();
}

}  // namespace host
