// The snow runs once per frame (about 55 ms at the tick rate) over 1034 records; these measure
// one step and one draw of a snowfall that has had time to fill the screen. Then one whole frame
// of the busiest scene of the show's own art, against two memcpy calls of 64000 bytes; and the
// moves of the time controls over the whole show, each a replay of the run from its start.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "cartoon/program.h"
#include "cartoon/snow.h"
#include "common/random.h"
#include "engine/image.h"
#include "host/display.h"
#include "host/wall_clock.h"
#include "pc/pc.h"
#include "testsupport/files.h"
#include "testsupport/fixtures.h"
#include "testsupport/process.h"

namespace {

struct SnowScene {
  SnowScene() {
    testsupport::WriteFile(
        dir / "data.qpk",
        testsupport::EncodeArchive({{"flake.qim", testsupport::EncodeQim(testsupport::SolidQim(
                                                      5, 5, 200, /*transparent=*/1))}}));
    screen = engine::ScreenImage::Create();
    engine::BackBuffer = screen.get();
    common::SetRandSeed(1);
    snow = cartoon::Snow::Create();
    snow->SnowInit();
    // A hundred steps fill the screen: flakes live about 90 steps.
    for (int i = 0; i < 100; ++i) snow->SnowStep();
  }
  ~SnowScene() {
    snow.reset();
    engine::BackBuffer = nullptr;
  }
  testsupport::TempWorkDir dir;
  std::unique_ptr<engine::ScreenImage> screen;
  std::unique_ptr<cartoon::Snow> snow;
};

void BM_SnowStep(benchmark::State& state) {
  SnowScene scene;
  for (auto _ : state) {
    scene.snow->SnowStep();
    benchmark::DoNotOptimize(scene.snow->SmallFlakes.get());
  }
}
BENCHMARK(BM_SnowStep);

void BM_SnowDraw(benchmark::State& state) {
  SnowScene scene;
  for (auto _ : state) {
    scene.snow->SnowDraw(*scene.screen);
    benchmark::DoNotOptimize(scene.screen->pixels.get());
  }
}
BENCHMARK(BM_SnowDraw);

// The steps scene (the third) with every picture it ever shows at once: the background, the
// warning on the board, the three figures, the cart, the board, the bar, the cigarette and its
// smoke, then the snow, then the copy to the screen. Set up as the show sets it up.
struct BusiestScene {
  BusiestScene() {
    previous = std::filesystem::current_path();
    std::filesystem::current_path(std::filesystem::path(SHOW_ARCHIVE).parent_path());
    pc::EmulatedPcOptions options;
    options.echoToStdout = false;
    pc::StartEmulatedPc(options);
    pc::SetVideoMode(pc::kGraphicsMode);
    program = cartoon::Program::Create();
    program->Load();
    program->PlaceOpening();
    program->snow->SnowInit();
    program->Background = engine::Image::LoadWithPalette("data.qpk", "back1.qim");
    cartoon::Cast& c = *program->cast;
    c.shpPic->SetPosition(80, 142);
    c.smk->MoveTo(80, 145);
    c.cgr->MoveTo(81, 163);
    c.cmd->MoveTo(39, 79);
    c.bar->MoveTo(96, 3);
    c.ppw->MoveTo(program->ppActor->GetX(), 146);
    c.fsrun->MoveTo(program->fsActor->GetX(), static_cast<int16_t>(program->fsActor->GetY() - 6));
    c.fsrun->ToggleMirror();
    program->ppActor = c.ppw.get();
    program->fsActor = c.fsrun.get();
    c.warntimePic->SetPosition(39, 83);
    for (int i = 0; i < 100; ++i) program->snow->SnowStep();
  }
  ~BusiestScene() {
    program.reset();
    std::filesystem::current_path(previous);
  }
  void Frame() {
    cartoon::Cast& c = *program->cast;
    program->Background->Draw();
    c.warntimePic->Draw();
    program->rdActor->Draw();
    program->fsActor->Draw();
    program->ppActor->Draw();
    c.shpPic->Draw();
    c.cmd->Draw();
    c.bar->Draw();
    c.cgr->Draw();
    c.smk->Draw();
    program->snow->SnowStep();
    program->snow->SnowDraw(*program->backBuffer);
    program->backBuffer->Present();
  }
  std::filesystem::path previous;
  std::unique_ptr<cartoon::Program> program;
};

// Each iteration times one frame and, right after it, the two memcpy calls of 64000 bytes that a
// frame stands on: the background onto the back buffer, the back buffer into the graphics memory.
// The counters keep the fastest of each, so that both sides of the ratio come from the same
// moments of a machine shared with other work, and from the same blocks.
void BM_BusiestFrameAgainstTwoMemcpy(benchmark::State& state) {
  if (!std::filesystem::exists(SHOW_ARCHIVE)) {
    state.SkipWithError("the show's data.qpk is not built");
    return;
  }
  BusiestScene scene;
  uint8_t* const backBuffer = scene.program->backBuffer->pixels.get();
  const uint8_t* const background = scene.program->Background->pixels.get();
  using Clock = std::chrono::steady_clock;
  double fastestFrame = 1e30;
  double fastestCopies = 1e30;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    scene.Frame();
    benchmark::ClobberMemory();
    const auto t1 = Clock::now();
    std::memcpy(backBuffer, background, 64000);
    benchmark::ClobberMemory();
    std::memcpy(pc::GraphicsMemory(), backBuffer, 64000);
    benchmark::ClobberMemory();
    const auto t2 = Clock::now();
    const double frame = std::chrono::duration<double, std::nano>(t1 - t0).count();
    fastestFrame = std::min(fastestFrame, frame);
    fastestCopies =
        std::min(fastestCopies, std::chrono::duration<double, std::nano>(t2 - t1).count());
    state.SetIterationTime(frame * 1e-9);
  }
  state.counters["frame_ns"] = fastestFrame;
  state.counters["two_memcpy_ns"] = fastestCopies;
  state.counters["ratio"] = fastestFrame / fastestCopies;
}
BENCHMARK(BM_BusiestFrameAgainstTwoMemcpy)->UseManualTime();

// A wall clock that moves only by the display's sleeps, so the show plays on at once.
class SleepOnlyWall : public host::Clock {
 public:
  int64_t LocalMicrosecondsOfDay() override { return now_ % (86400LL * 1000000); }
  void SleepMicroseconds(int64_t microseconds) override {
    now_ += std::max<int64_t>(0, microseconds);
  }

 private:
  int64_t now_ = 12LL * 3600 * 1000000;
};

// A user who pauses the show and then moves it to each of the ticks in turn, timing each move
// from the request to the paused moment, and at last lets the show play to its end.
class MovingDisplay : public host::Display {
 public:
  MovingDisplay(std::shared_ptr<SleepOnlyWall> wall, std::vector<int64_t> ticks)
      : wall_(std::move(wall)), ticks_(std::move(ticks)) {}
  void Show(const host::ScreenState&) override {}
  bool Poll(const std::function<void(uint16_t)>&) override { return true; }
  void Sleep(int ms) override { wall_->SleepMicroseconds(int64_t{ms} * 1000); }
  void ShowMoment(const host::Moment& moment) override {
    using Kind = host::TimeRequest::Kind;
    if (!moment.paused) {
      if (next_ == 0 && moment.tick >= 50 && !pauseAsked_) {
        requests_.push_back({Kind::kPause, 0});
        pauseAsked_ = true;
      }
      return;
    }
    if (next_ > ticks_.size()) return;
    if (next_ > 0) {
      if (static_cast<int64_t>(moment.tick) != ticks_[next_ - 1]) return;
      moves.push_back(std::chrono::duration<double, std::milli>(Clock::now() - asked_).count());
    }
    if (next_ < ticks_.size()) {
      requests_.push_back({Kind::kMoveTo, ticks_[next_]});
      asked_ = Clock::now();
    } else {
      requests_.push_back({Kind::kPlay, 0});
    }
    ++next_;
  }
  std::vector<host::TimeRequest> TakeTimeRequests() override {
    return std::exchange(requests_, {});
  }

  std::vector<double> moves;  // milliseconds

 private:
  using Clock = std::chrono::steady_clock;
  std::shared_ptr<SleepOnlyWall> wall_;
  std::vector<int64_t> ticks_;
  size_t next_ = 0;
  bool pauseAsked_ = false;
  Clock::time_point asked_;
  std::vector<host::TimeRequest> requests_;
};

// The moves to ticks all over the show, each replaying the run from its start on the virtual
// clock with the show's own art; the counters give the slowest and the mean.
void BM_MoveToAnyTickOfTheShow(benchmark::State& state) {
  if (!std::filesystem::exists(SHOW_ARCHIVE)) {
    state.SkipWithError("the show's data.qpk is not built");
    return;
  }
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(std::filesystem::path(SHOW_ARCHIVE).parent_path());
  std::vector<double> moves;
  for (auto _ : state) {
    auto wall = std::make_shared<SleepOnlyWall>();
    auto display = std::make_shared<MovingDisplay>(
        wall, std::vector<int64_t>{2099, 0, 1000, 1999, 500, 1700, 1, 1500, 250, 2050});
    pc::EmulatedPcOptions options;
    options.virtualClock = false;
    options.wallClock = wall;
    options.display = display;
    options.keys = "0:enter,2100:x,2100:enter";
    options.echoToStdout = false;
    pc::RunEmulatedPc(options, [] {
      const std::unique_ptr<cartoon::Program> program = cartoon::Program::Create();
      program->Run();
    });
    moves.insert(moves.end(), display->moves.begin(), display->moves.end());
  }
  std::filesystem::current_path(previous);
  if (moves.empty()) {
    state.SkipWithError("no move was made");
    return;
  }
  double sum = 0;
  for (const double move : moves) sum += move;
  state.counters["slowest_move_ms"] = *std::max_element(moves.begin(), moves.end());
  state.counters["mean_move_ms"] = sum / static_cast<double>(moves.size());
}
BENCHMARK(BM_MoveToAnyTickOfTheShow)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
