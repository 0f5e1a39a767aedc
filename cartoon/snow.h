// The snowfall: up to 1024 small flakes (single pixels of colour 255) and up to 10 big flakes
// (the picture "flake.qim"), started above the top edge, falling and drifting at random, retired
// below the bottom edge. Stepped and drawn once per frame over the finished scene.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "common/archive_name.h"
#include "engine/image.h"
#include "engine/qheap.h"

namespace cartoon {

struct Flake {
  int16_t x;       // column: the pixel of a small flake, the left edge of a big one
  int16_t y;       // row: the pixel of a small flake, the top edge of a big one
  uint8_t active;  // 1: the record is in use; new flakes go only into records with 0
  uint8_t shown;   // 1: the flake is drawn; always equal to active
};

class Snow {
 public:
  static constexpr uint16_t kSmallFlakeCount = 1024;
  static constexpr uint16_t kBigFlakeCount = 10;
  static constexpr int kSmallFlakesPerStep = 6;
  // Steps between two big flakes; also the countdown's value at program start.
  static constexpr uint16_t kBigFlakeInterval = 15;
  static constexpr uint8_t kSmallFlakeColor = 255;
  // The picture of a big flake.
  static constexpr const char* kFlakePicture = "flake.qim";

  // The unit's start-up, before the main program: only the big-flake countdown is set.
  static std::unique_ptr<Snow> Create();
  // Frees whatever SnowDone has not freed.
  ~Snow();

  // Loads the flake picture from the archive (after the BackBuffer, which it draws into), takes
  // both tables as memory blocks and marks every record free. The countdown is left as it is.
  void SnowInit(std::string_view archiveName = common::kArchiveName);
  // Moves every flake, retires those below row 199 and starts new ones in the lowest free
  // records: at most 6 small flakes and 1 big flake per step.
  void SnowStep();
  // Small flakes as pixels of target, then big flakes as the flake picture, each only where it
  // lies wholly on the screen.
  void SnowDraw(engine::ScreenImage& target);
  // Gives both tables back and frees the flake picture.
  void SnowDone();

  engine::QHeapBlock<Flake> SmallFlakes;  // kSmallFlakeCount records
  engine::QHeapBlock<Flake> BigFlakes;    // kBigFlakeCount records
  std::unique_ptr<engine::Image> FlakePicture;
  uint16_t BigFlakeCountdown = kBigFlakeInterval;

 private:
  Snow() = default;
};

}  // namespace cartoon
