#include <benchmark/benchmark.h>

#include <string>

#include "pc/pc.h"

namespace {

void StartHeadless() {
  pc::EmulatedPcOptions options;
  options.echoToStdout = false;
  pc::StartEmulatedPc(options);
}

// A full 40 x 25 screen of teletype text in mode 13h, scrolling once per row after the first.
void BM_TeletypeScreenInModeThirteen(benchmark::State& state) {
  StartHeadless();
  pc::SetVideoMode(pc::kGraphicsMode);
  const std::string row(40, 'W');
  for (auto _ : state) {
    for (int i = 0; i < 25; ++i) pc::ConsoleWrite(row);
    benchmark::DoNotOptimize(pc::GraphicsMemory()[0]);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_TeletypeScreenInModeThirteen);

// One virtual tick in mode 13h with an observer reading the frame.
void BM_VirtualTickWithObserver(benchmark::State& state) {
  StartHeadless();
  pc::SetVideoMode(pc::kGraphicsMode);
  uint64_t sum = 0;
  pc::AddTickObserver(
      [&sum](const uint8_t* graphics, const uint8_t*, uint32_t ticks) { sum += graphics[ticks]; });
  uint32_t waits = 0;
  for (auto _ : state) {
    // A fresh machine before the headless run would give up after 65536 idle ticks.
    if (++waits == 60000) {
      state.PauseTiming();
      StartHeadless();
      pc::SetVideoMode(pc::kGraphicsMode);
      pc::AddTickObserver([&sum](const uint8_t* graphics, const uint8_t*, uint32_t ticks) {
        sum += graphics[ticks];
      });
      waits = 0;
      state.ResumeTiming();
    }
    pc::WaitForTick();
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_VirtualTickWithObserver);

}  // namespace

BENCHMARK_MAIN();
