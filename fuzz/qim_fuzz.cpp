// The engine's QIM loader and drawing over arbitrary entry bytes: the entry is loaded from an
// archive with and without its palette, as a picture and as the screen, and drawn plain and
// mirrored, transparent or not, at a position anywhere in 16 bits, onto the back buffer and onto
// a small picture, by every instruction set the processor has; each draw's pixels are held to
// the draw's rule, worked out pixel by pixel.
//
// Input: x and y, 16-bit little-endian each, then the bytes of the entry "pic.qim".
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "engine/image.h"
#include "engine/palette.h"
#include "fuzz/fuzz_host.h"
#include "testsupport/files.h"

namespace {

std::unique_ptr<engine::ScreenImage> TheBackBuffer;
std::unique_ptr<engine::Image> SmallTarget;

// The draw's rule, pixel by pixel: row r, column c of the picture goes to offset
// y x TW + x + r x TW + c of the target (mirrored: + W - 1 - c instead), when that offset lies
// inside the target's pixel block; a transparent picture keeps the target where it holds the key,
// its first pixel.
void ReferenceDraw(const engine::Image& image, engine::Image& target, bool mirrored) {
  const int64_t w = image.width;
  const int64_t stride = target.width;
  const int64_t start = int64_t{image.y} * stride + image.x;
  const uint8_t key = image.pixels[0];
  for (int64_t r = 0; r < image.height; ++r) {
    for (int64_t c = 0; c < w; ++c) {
      const uint8_t v = image.pixels[static_cast<size_t>(r * w + c)];
      const int64_t at = start + r * stride + (mirrored ? w - 1 - c : c);
      if (at < 0 || at >= target.size || (image.transparent && v == key)) continue;
      target.pixels[static_cast<size_t>(at)] = v;
    }
  }
}

// Draws image onto target by every instruction set the processor has, from the same starting
// pixels, and holds each to the rule.
void DrawAndCompare(engine::Image& image, engine::Image& target, bool mirrored) {
  if (image.size == 0 || !image.visible) return;
  const size_t n = target.size;
  // The same starting pixels for every draw; made once per size of target.
  static std::vector<uint8_t> start;
  static std::vector<uint8_t> expected;
  if (start.size() != n) {
    start.resize(n);
    for (size_t i = 0; i < n; ++i) start[i] = static_cast<uint8_t>(i * 13 + 5);
  }
  std::memcpy(target.pixels.get(), start.data(), n);
  ReferenceDraw(image, target, mirrored);
  expected.assign(target.pixels.get(), target.pixels.get() + n);
  for (const auto instructions :
       {engine::DrawInstructions::kBaseline, engine::DrawInstructions::kAvx2}) {
    if (!engine::ProcessorHas(instructions)) continue;
    std::memcpy(target.pixels.get(), start.data(), n);
    engine::DrawWith(instructions, image, mirrored);
    if (std::memcmp(expected.data(), target.pixels.get(), n) != 0) {
      fuzz::Finding(instructions == engine::DrawInstructions::kAvx2
                        ? "the AVX2 draw breaks the draw's rule"
                        : "the baseline draw breaks the draw's rule");
    }
  }
}

// compare: hold every draw to the rule (once per input: the loads deliver the same pixels).
void DrawEveryWay(engine::Image& image, int16_t x, int16_t y, bool compare) {
  for (engine::Image* target :
       {static_cast<engine::Image*>(TheBackBuffer.get()), SmallTarget.get()}) {
    image.SetTarget(target);
    for (const bool transparent : {false, true}) {
      image.transparent = transparent;
      for (const auto& [px, py] :
           {std::pair{x, y}, std::pair{static_cast<int16_t>(-x), static_cast<int16_t>(y / 2)}}) {
        image.SetPosition(px, py);
        if (compare) {
          DrawAndCompare(image, *target, false);
          DrawAndCompare(image, *target, true);
        } else {
          image.DrawPlain();
          image.DrawMirrored();
        }
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::StartHost(argc, argv);
  engine::BackBuffer = nullptr;
  TheBackBuffer = engine::ScreenImage::Create();
  engine::BackBuffer = TheBackBuffer.get();
  SmallTarget = engine::Image::Create(7, 5);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const auto x = static_cast<int16_t>(data[0] | data[1] << 8);
  const auto y = static_cast<int16_t>(data[2] | data[3] << 8);
  const testsupport::Bytes entry(data + 4, data + size);
  fuzz::WriteFile("pics.qpk", testsupport::EncodeArchive({{"pic.qim", entry}}));

  fuzz::RunUnit([&] {
    const auto image = engine::Image::Load("pics.qpk", "pic.qim");
    DrawEveryWay(*image, x, y, true);
  });
  fuzz::RunUnit([&] {
    const auto image = engine::Image::LoadWithPalette("pics.qpk", "pic.qim");
    if (image->palette) {
      engine::UploadPalette(image->palette->colors.get(), 0, image->palette->count);
    }
    DrawEveryWay(*image, x, y, false);
  });
  fuzz::RunUnit([&] {
    const auto screen = engine::ScreenImage::LoadWithPalette("pics.qpk", "pic.qim");
    screen->Present();
    DrawEveryWay(*screen, x, y, false);
  });
  return 0;
}
