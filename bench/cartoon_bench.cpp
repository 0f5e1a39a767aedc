// The snow runs once per frame (about 55 ms at the tick rate) over 1034 records; these measure
// one step and one draw of a snowfall that has had time to fill the screen.
#include <benchmark/benchmark.h>

#include <memory>

#include "cartoon/snow.h"
#include "common/random.h"
#include "engine/image.h"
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

}  // namespace

BENCHMARK_MAIN();
