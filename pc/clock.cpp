#include "clock.h"

#include <algorithm>
#include <utility>

namespace pc::detail {

namespace {

constexpr int64_t kMicrosecondsPerDay = 86400LL * 1000000;
constexpr uint32_t kCentisecondsPerDay = 24 * 360000;

uint32_t CounterAtCentiseconds(uint32_t centiseconds) {
  return static_cast<uint32_t>(static_cast<uint64_t>(centiseconds) * kTimerHz /
                               (kTimerDivisor * 100ULL));
}

// The first hundredth of a second in the tick the counter shows: the time of day as DOS read it
// from the BIOS's count.
uint32_t TickBeginCentiseconds(uint32_t counter) {
  return static_cast<uint32_t>(
      (static_cast<uint64_t>(counter) * kTimerDivisor * 100 + kTimerHz - 1) / kTimerHz);
}

TimeOfDay ToTimeOfDay(uint32_t centiseconds) {
  centiseconds %= kCentisecondsPerDay;
  return TimeOfDay{
      static_cast<uint8_t>(centiseconds / 360000), static_cast<uint8_t>(centiseconds / 6000 % 60),
      static_cast<uint8_t>(centiseconds / 100 % 60), static_cast<uint8_t>(centiseconds % 100)};
}

// The counter is the wall clock's, shifted by an offset: 0 from the start of a run, another once
// a pause or a move has put the run's time apart from the wall's.
class RealClock final : public Clock {
 public:
  explicit RealClock(std::shared_ptr<host::Clock> host)
      : host_(std::move(host)),
        lastWall_(CounterAtMicroseconds(host_->LocalMicrosecondsOfDay())),
        startCentiseconds_(TickBeginCentiseconds(lastWall_)) {}

  RealClock(std::shared_ptr<host::Clock> host, uint32_t startCentiseconds, uint64_t elapsed)
      : host_(std::move(host)),
        lastWall_(CounterAtMicroseconds(host_->LocalMicrosecondsOfDay())),
        startCentiseconds_(startCentiseconds % kCentisecondsPerDay),
        elapsed_(elapsed) {
    const uint64_t counter = CounterAtCentiseconds(startCentiseconds_) + elapsed;
    offset_ = static_cast<uint32_t>((counter + kTicksPerDay - lastWall_) % kTicksPerDay);
  }

  uint32_t Counter() override {
    const uint32_t wall = CounterAtMicroseconds(host_->LocalMicrosecondsOfDay());
    uint64_t passed = (wall + kTicksPerDay - lastWall_) % kTicksPerDay;
    if (passed > kIdleTickLimit) passed = 1;
    elapsed_ += passed;
    lastWall_ = wall;
    Hooks().TicksCounted();
    return Shifted(wall);
  }

  uint64_t Elapsed() const override { return elapsed_; }

  TimeOfDay Now() override {
    const uint32_t counter = Counter();
    return ToTimeOfDay(elapsed_ == 0 ? startCentiseconds_ : TickBeginCentiseconds(counter));
  }

  void PassTick(uint32_t counter) override { SleepPastTick(counter); }

  void PassTimeForKey(std::optional<uint64_t>) override { SleepPastTick(Shifted(lastWall_)); }

  bool Paced() const override { return true; }
  uint32_t StartCentiseconds() const override { return startCentiseconds_; }

  void Resume() override {
    const uint32_t counter = Shifted(lastWall_);
    lastWall_ = CounterAtMicroseconds(host_->LocalMicrosecondsOfDay());
    offset_ = (counter + kTicksPerDay - lastWall_) % kTicksPerDay;
  }

 private:
  uint32_t Shifted(uint32_t wall) const { return (wall + offset_) % kTicksPerDay; }

  // Sleeps until the counter has moved on from counter.
  void SleepPastTick(uint32_t counter) {
    for (;;) {
      Hooks().Show();
      const int64_t now = host_->LocalMicrosecondsOfDay();
      if (Shifted(CounterAtMicroseconds(now)) != counter) break;
      // Capped, so that a wall clock set back is seen within a tick.
      const int64_t wait = std::clamp<int64_t>(MicrosecondsToNextTick(now), 1, 60000);
      if (!Hooks().WaitForEvents(wait)) host_->SleepMicroseconds(wait);
    }
    Counter();
    Hooks().RunOfTicksEnded();
    Hooks().CheckIdle();
  }

  std::shared_ptr<host::Clock> host_;
  uint32_t lastWall_;  // the wall's counter when last read
  uint32_t offset_ = 0;
  uint32_t startCentiseconds_;
  uint64_t elapsed_ = 0;
};

class VirtualClock final : public Clock {
 public:
  explicit VirtualClock(uint32_t startCentiseconds)
      // A start time past the end of the day would put the counter past its midnight value.
      : startCentiseconds_(startCentiseconds % kCentisecondsPerDay),
        startCounter_(CounterAtCentiseconds(startCentiseconds_)) {}

  uint32_t Counter() override {
    return static_cast<uint32_t>((startCounter_ + elapsed_) % kTicksPerDay);
  }

  uint64_t Elapsed() const override { return elapsed_; }

  TimeOfDay Now() override {
    if (elapsed_ == 0) return ToTimeOfDay(startCentiseconds_);
    return ToTimeOfDay(TickBeginCentiseconds(Counter()));  // the moment the tick began
  }

  // The virtual counter moves only in waits, so it still stands at any value read since.
  void PassTick(uint32_t counter) override {
    if (Counter() == counter) Advance(1);
  }

  void PassTimeForKey(std::optional<uint64_t> nextKeyTick) override {
    if (nextKeyTick) {
      Advance(*nextKeyTick - elapsed_);
    } else {
      Hooks().WaitForEvents(100000);  // the real keyboard only; the clock stands still
    }
  }

  bool Paced() const override { return false; }
  uint32_t StartCentiseconds() const override { return startCentiseconds_; }

 private:
  void Advance(uint64_t ticks) {
    elapsed_ += ticks;
    Hooks().TicksCounted();
    Hooks().RunOfTicksEnded();
    Hooks().Show();
    Hooks().CheckIdle();
  }

  uint32_t startCentiseconds_;
  uint32_t startCounter_;  // tick 0 of the key script
  uint64_t elapsed_ = 0;
};

}  // namespace

std::unique_ptr<Clock> MakeRealClock(std::shared_ptr<host::Clock> host) {
  return std::make_unique<RealClock>(std::move(host));
}

std::unique_ptr<Clock> MakeRealClockFrom(std::shared_ptr<host::Clock> host,
                                         uint32_t startCentiseconds, uint64_t elapsed) {
  return std::make_unique<RealClock>(std::move(host), startCentiseconds, elapsed);
}

std::unique_ptr<Clock> MakeVirtualClock(uint32_t startCentiseconds) {
  return std::make_unique<VirtualClock>(startCentiseconds);
}

uint32_t CounterAtMicroseconds(int64_t microsecondsOfDay) {
  // floor(t * 1193182 / 65536) with t in microseconds; fits 64 bits for a whole day.
  const auto ticks =
      static_cast<uint64_t>(microsecondsOfDay) * kTimerHz / (kTimerDivisor * 1000000ULL);
  return static_cast<uint32_t>(ticks % kTicksPerDay);
}

int64_t MicrosecondsToNextTick(int64_t microsecondsOfDay) {
  const int64_t now = std::clamp<int64_t>(microsecondsOfDay, 0, kMicrosecondsPerDay - 1);
  // The count of ticks since midnight before the counter's wrap: in the last 0.14 s of the day
  // it has passed one day of ticks, and the wrapped counter alone would put the next tick in
  // the past.
  const uint64_t ticks = static_cast<uint64_t>(now) * kTimerHz / (kTimerDivisor * 1000000ULL);
  // The next tick starts at ceil((ticks + 1) * 65536 / 1193182) seconds, or at midnight, where
  // the time of day starts again at 0.
  const auto boundary =
      static_cast<int64_t>(((ticks + 1) * kTimerDivisor * 1000000ULL + kTimerHz - 1) / kTimerHz);
  return std::min(boundary, kMicrosecondsPerDay) - now;
}

}  // namespace pc::detail
