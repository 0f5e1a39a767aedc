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

// The random numbers are drawn in this order: the row, then the column.
inline void StartFlake(Flake& flake) {
  flake.y = static_cast<int16_t>(common::Random(60) - 70);
  flake.x = static_cast<int16_t>(common::Random(kScreenWidth));
  flake.active = 1;
  flake.shown = 1;
}

// The fall, then the drift; rows and columns wrap in 16 bits, as the flake's fields do.
inline void MoveFlake(Flake& flake) {
  flake.y = static_cast<int16_t>(flake.y + common::Random(4) + 1);
  flake.x = static_cast<int16_t>(flake.x + 2 - common::Random(5));
  if (flake.y > kLastRow) {
    flake.shown = 0;
    flake.active = 0;
  }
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
  for (Flake *flake = SmallFlakes.get(), *end = flake + kSmallFlakeCount; flake != end; ++flake) {
    if (flake->active == 0 && budget > 0) {
      StartFlake(*flake);
      --budget;
    } else {
      MoveFlake(*flake);
    }
  }
  for (Flake *flake = BigFlakes.get(), *end = flake + kBigFlakeCount; flake != end; ++flake) {
    if (flake->active == 0 && BigFlakeCountdown == 0) {
      StartFlake(*flake);
      BigFlakeCountdown = kBigFlakeInterval;
    } else {
      MoveFlake(*flake);
    }
  }
  if (BigFlakeCountdown > 0) --BigFlakeCountdown;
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
