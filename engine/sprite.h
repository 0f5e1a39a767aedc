// An animated figure: frames loaded from numbered QIM entries, each held for its own number of
// draws, looping back to a chosen frame or resting on the last, optionally mirrored.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "common/failure.h"
#include "engine/image.h"
#include "engine/qheap.h"

namespace engine {

class Sprite {
 public:
  // Frames prefix + IntToStr(n) + ".qim", n = 1 .. count, loaded without palettes; prefix is
  // cut to 9 characters.
  static std::unique_ptr<Sprite> Load(std::string_view archiveName, uint16_t count,
                                      std::string_view prefix);
  // Done: the destructor frees the frame Images and the frame table.
  ~Sprite();

  // Draws the current frame at (x, y), plain or mirrored by the Sprite's own flag, and advances.
  void Draw();
  void EnableLooping() { looping = true; }
  void SetLoopStart(uint16_t frame) { loopStart = frame; }
  void ToggleMirror() { mirrored = !mirrored; }
  void MoveBy(int16_t dx, int16_t dy);
  void MoveTo(int16_t newX, int16_t newY) {
    x = newX;
    y = newY;
  }
  int16_t GetX() const { return x; }
  int16_t GetY() const { return y; }
  uint16_t Width() const;  // width of frame 1
  void SetFrameDelay(uint16_t frame, uint16_t delay);
  void SetAllDelays(uint16_t delay);
  void HideAll();
  void ShowAll();

  // Frame n, counted from 1.
  Image& Frame(uint16_t n) const { return *frames[n - 1]; }

  QHeapBlock<std::unique_ptr<Image>> frames;  // count references, frame 1 first
  uint16_t current = 1;
  uint16_t count = 0;
  uint16_t delayCounter = 0;
  uint16_t loopStart = 1;
  bool looping = false;
  bool mirrored = false;
  int16_t x = 0;
  int16_t y = 0;

 private:
  Sprite() = default;
  template <typename T, typename What>
  friend std::unique_ptr<T> common::NewOrFail(int exitCode, What&& what);
};

}  // namespace engine
