// The display of the page's recorder (record.js, run in a Worker by page.js): the same program
// replays a run of the page up to a tick, recording it. It shows nothing and brings no key, as the
// headless display; it tells the Worker's script (record_worker.js) each moment the replay reaches,
// for the page's progress bar, and closes once the last tick asked for has passed, so that the
// program ends there and completes the recording instead of playing the rest of the show.
#include <emscripten.h>

#include <cstdint>
#include <memory>
#include <string>

#include "host/display.h"

// clang-format off
EM_JS(int, cartoon_worker_open, (), {
  return typeof Module.cartoonWorker === 'object' ? 1 : 0;
});

// The last tick the recording needs.
EM_JS(double, cartoon_worker_last_tick, (), {
  return Module.cartoonWorker.lastTick;
});

// The tick the replay has reached.
EM_JS(void, cartoon_worker_moment, (double tick), {
  Module.cartoonWorker.moment(tick);
});
// clang-format on

namespace host {

namespace {

class WorkerDisplay final : public Display {
 public:
  explicit WorkerDisplay(uint64_t lastTick) : lastTick_(lastTick) {}

  void Show(const ScreenState&) override {}
  // The recording holds every tick up to lastTick_ once the moment is past it.
  bool Poll(const std::function<void(uint16_t key)>&) override { return tick_ <= lastTick_; }
  void Sleep(int) override {}
  bool HasKeyboard() const override { return false; }
  void ShowMoment(const Moment& moment) override {
    tick_ = moment.tick;
    cartoon_worker_moment(static_cast<double>(moment.tick));
  }

 private:
  uint64_t lastTick_;
  uint64_t tick_ = 0;
};

}  // namespace

std::unique_ptr<Display> OpenDisplay(const DisplayLost&, std::string& error) {
  if (cartoon_worker_open() == 0) {
    error = "there is no recording to make";
    return nullptr;
  }
  return std::make_unique<WorkerDisplay>(static_cast<uint64_t>(cartoon_worker_last_tick()));
}

}  // namespace host
