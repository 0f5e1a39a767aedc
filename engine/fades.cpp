/*
 * Steps a palette's components in place and uploads the whole palette once per call, so a fade is
 * a loop of calls until one returns true. FadeStep runs to an end of the DAC's range, FadeToward
 * to another palette.
 */
#include "engine/fades.h"

#include "base/vga.h"
#include "engine/image.h"

namespace engine {

namespace {

constexpr uint8_t kComponentMax = vga::kDacComponentMax;

}  // namespace

bool FadeStep(Palette& palette, int8_t step) {
  // From 62 a step of 1 stores 63 and returns false; only the next call, with a sum of 64, returns
  // true.
  bool done = true;
  const uint8_t held = step < 0 ? 0 : kComponentMax;
  uint8_t* c = palette.colors.get();
  const size_t components = size_t{palette.count} * 3;
  for (size_t i = 0; i < components; ++i) {
    // The sum is taken modulo 256: one below 0 wraps above 63 and is held like one above 63.
    const auto sum = static_cast<uint8_t>(c[i] + step);
    if (sum <= kComponentMax) {
      c[i] = sum;
      done = false;
    } else {
      c[i] = held;
    }
  }
  UploadPalette(palette.colors.get(), 0, palette.count);
  return done;
}

bool FadeToward(Palette& palette, const Palette& target, int8_t step) {
  if (palette.count != target.count) EngineError(6, nullptr, nullptr);
  uint8_t* c = palette.colors.get();
  const uint8_t* t = target.colors.get();
  const size_t components = size_t{palette.count} * 3;
  for (size_t i = 0; i < components; ++i) {
    const int moved = c[i] + step;
    // A component the step would take away from its target stays put, and while one does the
    // result remains false.
    if (step > 0 && c[i] < t[i]) {
      c[i] = static_cast<uint8_t>(moved > t[i] ? t[i] : moved);
    } else if (step < 0 && c[i] > t[i]) {
      c[i] = static_cast<uint8_t>(moved < t[i] ? t[i] : moved);
    }
  }
  UploadPalette(palette.colors.get(), 0, palette.count);
  for (size_t i = 0; i < components; ++i) {
    if (c[i] != t[i]) return false;
  }
  return true;
}

}  // namespace engine
