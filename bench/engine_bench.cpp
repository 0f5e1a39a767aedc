// Draws of a full screen and of a figure-sized picture into a 320 x 200 screen, the copy of the
// screen to the graphics memory, and one step of a fade over a full palette.
#include <benchmark/benchmark.h>

#include <cstring>

#include "engine/fades.h"
#include "engine/image.h"
#include "platform/pc.h"

namespace {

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
    ->ArgsProduct({{0, 1, 2, 3}, {40}, {40}});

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
