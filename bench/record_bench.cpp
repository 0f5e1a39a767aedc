#include <SDL.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "host/display.h"
#include "host/picture/screen_pixels.h"
#include "host/window/sdl_window.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;

// A show-like sequence: a drawn background, a figure of 40 x 40 walking across it, 150 flakes
// falling everywhere, and every 200 frames a fade of 32 steps that changes every colour.
class Show {
 public:
  Show() : background_(kWidth * kHeight), screen_(kWidth * kHeight), dac_(768), base_(768) {
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        // Bands of sky, hills and ground, as a drawn picture has: long runs of few colours.
        const int hill = 120 + ((x * 7) % 40) - 20;
        background_[static_cast<size_t>(y * kWidth + x)] =
            static_cast<uint8_t>(y < hill ? 16 + y / 8 : 64 + (x / 16 + y / 10) % 8);
      }
    }
    for (int i = 0; i < 256; ++i) {
      base_[3 * i] = static_cast<uint8_t>(i % 64);
      base_[3 * i + 1] = static_cast<uint8_t>((i * 3) % 64);
      base_[3 * i + 2] = static_cast<uint8_t>(63 - i % 64);
    }
  }

  void Frame(int n) {
    std::memcpy(screen_.data(), background_.data(), screen_.size());
    const int fx = (n * 2) % (kWidth - 40);
    for (int y = 0; y < 40; ++y) {
      for (int x = 0; x < 40; ++x) {
        if ((x - 20) * (x - 20) + (y - 20) * (y - 20) < 380) {
          screen_[static_cast<size_t>((100 + y) * kWidth + fx + x)] =
              static_cast<uint8_t>(200 + (x + y + n) % 8);
        }
      }
    }
    for (int f = 0; f < 150; ++f) {
      const int x = (f * 97 + (n / 3) * (f % 3 - 1)) % kWidth;
      const int y = (f * 53 + n * (1 + f % 2)) % kHeight;
      screen_[static_cast<size_t>(((y + kHeight) % kHeight) * kWidth + (x + kWidth) % kWidth)] =
          255;
    }
    const int fade = n % 200;
    for (size_t i = 0; i < dac_.size(); ++i) {
      dac_[i] = fade < 32 ? static_cast<uint8_t>(base_[i] + (63 - base_[i]) * fade / 32) : base_[i];
    }
  }

  const uint8_t* pixels() const { return screen_.data(); }
  const uint8_t* dac() const { return dac_.data(); }

 private:
  std::vector<uint8_t> background_, screen_, dac_, base_;
};

void RecordThousandFrames(benchmark::State& state) {
  Show show;
  const std::string path = "/tmp/record_bench_" + std::to_string(::getpid()) + ".gif";
  for (auto _ : state) {
    std::string error;
    auto recorder = host::StartRecorder(path, {}, error);
    if (!recorder) {
      state.SkipWithError(error.c_str());
      return;
    }
    for (int n = 0; n < 1000; ++n) {
      state.PauseTiming();
      show.Frame(n);
      state.ResumeTiming();
      recorder->AddFrame(show.pixels(), show.dac(), 1);
    }
    recorder->Finish();
  }
  std::remove(path.c_str());
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(RecordThousandFrames)->Unit(benchmark::kMillisecond);

void PaintModeThirteen(benchmark::State& state) {
  Show show;
  show.Frame(7);
  std::vector<uint32_t> argb;
  const host::ScreenState screen{0x13, show.pixels(), show.dac(), nullptr, 0, 0};
  for (auto _ : state) {
    host::picture::PaintScreen(screen, nullptr, {}, argb);
    benchmark::DoNotOptimize(argb.data());
  }
}
BENCHMARK(PaintModeThirteen)->Unit(benchmark::kMicrosecond);

void StretchScreenshot(benchmark::State& state) {
  Show show;
  show.Frame(7);
  std::vector<uint32_t> argb;
  host::picture::PaintScreen({0x13, show.pixels(), show.dac(), nullptr, 0, 0}, nullptr, {}, argb);
  std::vector<uint8_t> rgb;
  for (auto _ : state) {
    host::picture::StretchToShot(argb.data(), kWidth, kHeight, rgb);
    benchmark::DoNotOptimize(rgb.data());
  }
}
BENCHMARK(StretchScreenshot)->Unit(benchmark::kMillisecond);

// The CPU time of the whole process (the rasterizer's threads included) for each changed frame
// a 960 x 720 window shows, as in the show at the tick rate. Needs a display: run it under
// `xvfb-run -a`. Argument 0: the renderer the window chooses; 1: SDL's OpenGL renderer forced,
// for comparison on a machine whose OpenGL runs on the CPU.
void ShowChangingFramesInAWindow(benchmark::State& state) {
  if (state.range(0) == 1) SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
  host::window::WindowOptions options;
  options.glyph = [](uint8_t) -> const vga::Glyph16& {
    static const vga::Glyph16 kBlank = {};
    return kBlank;
  };
  std::string error;
  auto window = host::window::SdlWindow::Open(options, error);
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "");
  if (!window) {
    state.SkipWithError(("no window: " + error).c_str());
    return;
  }
  Show show;
  int n = 0;
  for (auto _ : state) {
    show.Frame(n++);
    window->Show({0x13, show.pixels(), show.dac(), nullptr, 0, 0});
    // The window draws at most once per display refresh: wait for the next one, as a tick does.
    state.PauseTiming();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    state.ResumeTiming();
  }
}
BENCHMARK(ShowChangingFramesInAWindow)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(100)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
