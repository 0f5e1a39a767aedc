// Draws of a full screen and of a figure-sized picture into a 320 x 200 screen, the copy of the
// screen to the graphics memory, and one step of a fade over a full palette; beside them the
// yardstick of the draws, a memcpy of 64000 bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "engine/fades.h"
#include "engine/image.h"
#include "pc/pc.h"

namespace {

// The fastest of the repetitions (--benchmark_repetitions): on a machine shared with other work,
// the best estimate of what the code itself costs.
double Fastest(const std::vector<double>& times) {
  return *std::min_element(times.begin(), times.end());
}

enum class Kind { kOpaquePlain, kTransparentPlain, kOpaqueMirrored, kTransparentMirrored };

// A picture whose pixels alternate runs of the key colour and of other colours, so that the
// transparent draws take both branches.
std::unique_ptr<engine::Image> Picture(uint16_t width, uint16_t height, bool transparent) {
  auto image = engine::Image::Create(width, height);
  for (size_t i = 0; i < image->size; ++i) {
    image->pixels[i] = static_cast<uint8_t>((i / 7) % 3 == 0 ? 0 : i);
  }
  image->transparent = transparent;
  return image;
}

// The yardstick: 64000 bytes copied between two blocks allocated one after the other, as the
// screen and a picture are below. (Where two blocks lie relative to each other within a 4 KB page
// changes the speed of a copy by a third: a load that matches a pending store in its low 12
// address bits waits for it.)
void BM_Memcpy64000(benchmark::State& state) {
  auto to = engine::ScreenImage::Create();
  auto from = engine::ScreenImage::Create();
  std::memset(from->pixels.get(), 5, from->size);
  for (auto _ : state) {
    std::memcpy(to->pixels.get(), from->pixels.get(), 64000);
    benchmark::DoNotOptimize(to->pixels.get());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 64000);
}
BENCHMARK(BM_Memcpy64000)->ComputeStatistics("min", Fastest);

void BM_Draw(benchmark::State& state) {
  const auto kind = static_cast<Kind>(state.range(0));
  const auto width = static_cast<uint16_t>(state.range(1));
  const auto height = static_cast<uint16_t>(state.range(2));
  auto screen = engine::ScreenImage::Create();
  std::memset(screen->pixels.get(), 0, screen->size);
  const bool transparent = kind == Kind::kTransparentPlain || kind == Kind::kTransparentMirrored;
  const bool mirrored = kind == Kind::kOpaqueMirrored || kind == Kind::kTransparentMirrored;
  auto image = Picture(width, height, transparent);
  image->SetTarget(screen.get());
  image->SetPosition(static_cast<int16_t>((320 - width) / 2),
                     static_cast<int16_t>((200 - height) / 2));
  for (auto _ : state) {
    if (mirrored) {
      image->DrawMirrored();
    } else {
      image->DrawPlain();
    }
    benchmark::DoNotOptimize(screen->pixels.get());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * image->size);
}
BENCHMARK(BM_Draw)
    ->ArgNames({"kind", "w", "h"})
    ->ArgsProduct({{0, 1, 2, 3}, {320}, {200}})
    ->ArgsProduct({{0, 1, 2, 3}, {40}, {40}})
    ->ComputeStatistics("min", Fastest);

// A transparent 320 x 200 draw, plain or mirrored, and right after it a memcpy of the same picture
// onto the same screen, each timed; the counters keep the fastest of each, so that both sides of
// the ratio come from the same moments of a machine shared with other work, and from the same
// two blocks (where two blocks lie relative to each other within a 4 KB page changes the speed of
// a copy by half: a load that matches a pending store in its low 12 address bits waits for it).
void BM_TransparentDrawAgainstMemcpy(benchmark::State& state) {
  const bool mirrored = state.range(0) != 0;
  auto screen = engine::ScreenImage::Create();
  std::memset(screen->pixels.get(), 0, screen->size);
  auto image = Picture(320, 200, true);
  image->SetTarget(screen.get());
  image->mirrored = mirrored;
  using Clock = std::chrono::steady_clock;
  double fastestDraw = 1e30;
  double fastestCopy = 1e30;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    image->Draw();
    benchmark::ClobberMemory();
    const auto t1 = Clock::now();
    std::memcpy(screen->pixels.get(), image->pixels.get(), 64000);
    benchmark::ClobberMemory();
    const auto t2 = Clock::now();
    const double draw = std::chrono::duration<double, std::nano>(t1 - t0).count();
    fastestDraw = std::min(fastestDraw, draw);
    fastestCopy = std::min(fastestCopy, std::chrono::duration<double, std::nano>(t2 - t1).count());
    state.SetIterationTime(draw * 1e-9);
  }
  state.counters["draw_ns"] = fastestDraw;
  state.counters["memcpy_ns"] = fastestCopy;
  state.counters["ratio"] = fastestDraw / fastestCopy;
}
BENCHMARK(BM_TransparentDrawAgainstMemcpy)->ArgName("mirrored")->Arg(0)->Arg(1)->UseManualTime();

// The full-screen transparent draws with the instructions every processor has, where Draw takes
// AVX2.
void BM_DrawWithBaselineInstructions(benchmark::State& state) {
  const bool mirrored = state.range(0) != 0;
  auto screen = engine::ScreenImage::Create();
  std::memset(screen->pixels.get(), 0, screen->size);
  auto image = Picture(320, 200, true);
  image->SetTarget(screen.get());
  for (auto _ : state) {
    engine::DrawWith(engine::DrawInstructions::kBaseline, *image, mirrored);
    benchmark::DoNotOptimize(screen->pixels.get());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * image->size);
}
BENCHMARK(BM_DrawWithBaselineInstructions)
    ->ArgName("mirrored")
    ->Arg(0)
    ->Arg(1)
    ->ComputeStatistics("min", Fastest);

// A draw that crosses the right and the bottom edge takes the path that keeps each row inside.
void BM_DrawAcrossTheEdges(benchmark::State& state) {
  auto screen = engine::ScreenImage::Create();
  auto image = Picture(40, 40, true);
  image->SetTarget(screen.get());
  image->SetPosition(300, 180);
  for (auto _ : state) {
    image->DrawPlain();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DrawAcrossTheEdges);

void BM_Present(benchmark::State& state) {
  pc::StartTerminal();
  auto screen = engine::ScreenImage::Create();
  std::memset(screen->pixels.get(), 3, screen->size);
  for (auto _ : state) {
    screen->Present();
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 64000);
}
BENCHMARK(BM_Present);

void BM_FadeStep(benchmark::State& state) {
  pc::StartTerminal();
  auto palette = engine::Palette::Create(256);
  for (size_t i = 0; i < 768; ++i) palette->colors[i] = static_cast<uint8_t>(i % 64);
  int8_t step = 1;
  for (auto _ : state) {
    // Alternating directions keep the palette away from its ends.
    engine::FadeStep(*palette, step);
    step = static_cast<int8_t>(-step);
  }
}
BENCHMARK(BM_FadeStep);

}  // namespace
