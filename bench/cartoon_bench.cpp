// The snow runs once per frame (about 55 ms at the tick rate) over 1034 records; these measure
// one step and one draw of a snowfall that has had time to fill the screen. Then one whole frame
// of the busiest scene of the show's own art, against two memcpy calls of 64000 bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>

#include "cartoon/program.h"
#include "cartoon/snow.h"
#include "common/random.h"
#include "engine/image.h"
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

}  // namespace

BENCHMARK_MAIN();
