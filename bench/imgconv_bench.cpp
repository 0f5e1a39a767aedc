// Decoding a 320 x 200 PCX body into PcxPixels, for the bodies that real pictures have.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "imgconv/pcx.h"

namespace {

constexpr size_t kWidth = 320;
constexpr size_t kHeight = 200;

// Encodes rows one line at a time as common writers do: runs of equal bytes, every byte of 192
// or more as a run of one.
std::vector<uint8_t> Encode(const std::vector<uint8_t>& pixels) {
  std::vector<uint8_t> body;
  for (size_t y = 0; y < kHeight; ++y) {
    const uint8_t* line = pixels.data() + y * kWidth;
    for (size_t x = 0; x < kWidth;) {
      size_t run = 1;
      while (x + run < kWidth && run < 63 && line[x + run] == line[x]) ++run;
      if (run > 1 || line[x] >= 192) body.push_back(static_cast<uint8_t>(192 + run));
      body.push_back(line[x]);
      x += run;
    }
  }
  return body;
}

void Decode(benchmark::State& state, const std::vector<uint8_t>& pixels) {
  const std::vector<uint8_t> body = Encode(pixels);
  std::vector<uint8_t> out(kWidth * kHeight);
  for (auto _ : state) {
    imgconv::DecodePcxBody(body.data(), body.size(), out.data(), out.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.size()));
  state.counters["bodyBytes"] = static_cast<double>(body.size());
}

// Flat areas with short runs: a drawn cartoon background.
void BM_DecodeDrawnPicture(benchmark::State& state) {
  std::vector<uint8_t> pixels(kWidth * kHeight);
  for (size_t i = 0; i < pixels.size(); ++i) {
    pixels[i] = static_cast<uint8_t>(((i % kWidth) / 24 + (i / kWidth) / 20) * 9);
  }
  Decode(state, pixels);
}
BENCHMARK(BM_DecodeDrawnPicture);

// No two neighbours alike, every colour 192 or more: two body bytes for every pixel.
void BM_DecodeNoisyHighColours(benchmark::State& state) {
  std::vector<uint8_t> pixels(kWidth * kHeight);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(192 + i % 64);
  Decode(state, pixels);
}
BENCHMARK(BM_DecodeNoisyHighColours);

// No two neighbours alike, every colour below 192: one literal per pixel.
void BM_DecodeNoisyLowColours(benchmark::State& state) {
  std::vector<uint8_t> pixels(kWidth * kHeight);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7 % 191);
  Decode(state, pixels);
}
BENCHMARK(BM_DecodeNoisyLowColours);

}  // namespace
