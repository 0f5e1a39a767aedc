#include "cartoon/snow.h"

#include <cstring>

#include "base/vga.h"
#include "common/archive_name.h"
#include "common/random.h"
#include "engine/qheap.h"

namespace cartoon {

namespace {

constexpr int kScreenWidth = vga::kScreenWidth;
constexpr int kScreenHeight = vga::kScreenHeight;
// A flake is retired once its row passes the last screen row.
constexpr int kLastRow = 199;
// A big flake must end above row 198 (its bottom row at most 197) to be drawn.
constexpr int kBigFlakeRowLimit = 199;

// Each record draws two numbers in a step, whether it starts or moves: first and second are the
// seeds those two draws leave.
// A start draws the row, then the column.
inline void StartFlake(Flake& flake, uint32_t first, uint32_t second) {
  flake.y = static_cast<int16_t>(common::RandomOf(first, 60) - 70);
  flake.x = static_cast<int16_t>(common::RandomOf(second, kScreenWidth));
  flake.active = 1;
  flake.shown = 1;
}

// The fall, then the drift; rows and columns wrap in 16 bits, as the flake's fields do.
inline void MoveFlake(Flake& flake, uint32_t first, uint32_t second) {
  flake.y = static_cast<int16_t>(flake.y + common::RandomOf(first, 4) + 1);
  flake.x = static_cast<int16_t>(flake.x + 2 - common::RandomOf(second, 5));
  if (flake.y > kLastRow) {
    flake.shown = 0;
    flake.active = 0;
  }
}

// Steps the records from flake to end, a free one started where starts() says so, from the
// generator's seed; returns the seed after them. Two records are taken at a time, their four seeds
// each one multiplication away from the seed before them: the generator's steps one after another
// were a chain of two dependent multiplications per record, most of the step's time.
template <typename Starts>
uint32_t StepFlakes(Flake* flake, Flake* end, uint32_t seed, Starts&& starts) {
  constexpr common::RandomSteps kOne = common::RandomStepsOf(1);
  constexpr common::RandomSteps kTwo = common::RandomStepsOf(2);
  constexpr common::RandomSteps kThree = common::RandomStepsOf(3);
  constexpr common::RandomSteps kFour = common::RandomStepsOf(4);
  const auto step = [&starts](Flake& record, uint32_t first, uint32_t second) {
    if (record.active == 0 && starts()) {
      StartFlake(record, first, second);
    } else {
      MoveFlake(record, first, second);
    }
  };
  for (; end - flake >= 2; flake += 2) {
    const uint32_t last = kFour.After(seed);
    step(flake[0], kOne.After(seed), kTwo.After(seed));
    step(flake[1], kThree.After(seed), last);
    seed = last;
  }
  if (flake != end) {
    const uint32_t last = kTwo.After(seed);
    step(*flake, kOne.After(seed), last);
    seed = last;
  }
  return seed;
}

}  // namespace

std::unique_ptr<Snow> Snow::Create() {
  return std::unique_ptr<Snow>(new Snow());
}

Snow::~Snow() {
  if (SmallFlakes || BigFlakes || FlakePicture != nullptr) SnowDone();
}

void Snow::SnowInit(std::string_view archiveName) {
  FlakePicture = engine::Image::LoadWithPalette(archiveName, kFlakePicture);
  BigFlakes = engine::QHeapBlock<Flake>(kBigFlakeCount);
  SmallFlakes = engine::QHeapBlock<Flake>(kSmallFlakeCount);
  // Free records' coordinates are moved with the rest, so they start at 0 rather than with
  // whatever the heap held.
  std::memset(static_cast<void*>(BigFlakes.get()), 0, kBigFlakeCount * sizeof(Flake));
  std::memset(static_cast<void*>(SmallFlakes.get()), 0, kSmallFlakeCount * sizeof(Flake));
}

void Snow::SnowStep() {
  int budget = kSmallFlakesPerStep;
  uint32_t seed = common::RandSeed();
  Flake* const small = SmallFlakes.get();
  seed = StepFlakes(small, small + kSmallFlakeCount, seed, [&budget] {
    if (budget == 0) return false;
    --budget;
    return true;
  });
  Flake* const big = BigFlakes.get();
  uint16_t countdown = BigFlakeCountdown;
  seed = StepFlakes(big, big + kBigFlakeCount, seed, [&countdown] {
    if (countdown != 0) return false;
    countdown = kBigFlakeInterval;
    return true;
  });
  common::SetRandSeed(seed);
  if (countdown > 0) --countdown;
  BigFlakeCountdown = countdown;
}

void Snow::SnowDraw(engine::ScreenImage& target) {
  // What ScreenImage::PutPixel does for a pixel on the screen, written in place: the call per
  // record took half of the loop's time.
  uint8_t* const pixels = target.pixels.get();
  for (const Flake *flake = SmallFlakes.get(), *end = flake + kSmallFlakeCount; flake != end;
       ++flake) {
    // The unsigned comparisons take in the tests for 0 too.
    if (flake->shown == 1 && static_cast<uint16_t>(flake->x) < kScreenWidth &&
        static_cast<uint16_t>(flake->y) < kScreenHeight) {
      pixels[flake->y * kScreenWidth + flake->x] = kSmallFlakeColor;
    }
  }
  // Sums in int: a 16-bit coordinate plus a 16-bit size cannot overflow there.
  const int width = FlakePicture->width;
  const int height = FlakePicture->height;
  for (const Flake *flake = BigFlakes.get(), *end = flake + kBigFlakeCount; flake != end; ++flake) {
    if (flake->shown == 1 && flake->x >= 0 && flake->y >= 0 && flake->x + width < kScreenWidth &&
        flake->y + height < kBigFlakeRowLimit) {
      FlakePicture->SetPosition(flake->x, flake->y);
      FlakePicture->Draw();
    }
  }
}

void Snow::SnowDone() {
  SmallFlakes.reset();
  BigFlakes.reset();
  FlakePicture.reset();
}

}  // namespace cartoon
