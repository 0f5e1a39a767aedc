/*
 * Loads a run of numbered images and plays them back, with one draw as the unit of time. Load
 * fills the frame table; Draw then both shows the current frame and moves the animation on, so the
 * pace is set by how often it is called. The frames hold the delays, while the sprite holds the
 * countdown, position and mirror flag.
 */
#include "engine/sprite.h"

#include <string>

#include "common/int_to_str.h"
#include "common/short_string.h"
#include "engine/engine_failure.h"
#include "engine/qheap.h"

namespace engine {

namespace {

constexpr size_t kPrefixLength = 9;

}  // namespace

std::unique_ptr<Sprite> Sprite::Load(std::string_view archiveName, uint16_t count,
                                     std::string_view prefix) {
  const std::string cut = common::Cut(prefix, kPrefixLength);
  std::unique_ptr<Sprite> sprite = NewOrOverflow<Sprite>([] { return "a figure"; });
  sprite->count = count;
  // A count of 0 ends the program here, before any frame is read.
  sprite->frames = QHeapBlock<std::unique_ptr<Image>>(count);
  for (uint16_t n = 1; n <= count; ++n) {
    sprite->frames[n - 1] = Image::Load(archiveName, cut + common::IntToStr(n) + ".qim");
  }
  return sprite;
}

Sprite::~Sprite() = default;

void Sprite::Draw() {
  Image& frame = Frame(current);
  frame.SetPosition(x, y);
  if (mirrored) {
    frame.DrawMirrored();
  } else {
    frame.DrawPlain();
  }
  if (delayCounter > 0) {
    --delayCounter;
    return;
  }
  // The delay is taken on arrival at a frame: a delay of 2 counts 2, 1, 0 and so gives three
  // draws.
  ++current;
  if (current <= count) {
    delayCounter = Frame(current).delay;
  } else if (looping) {
    current = loopStart;
    delayCounter = Frame(loopStart).delay;
  } else {
    // Rests on the last frame; every later advance lands here again.
    current = count;
  }
}

void Sprite::MoveBy(int16_t dx, int16_t dy) {
  x = static_cast<int16_t>(x + dx);
  y = static_cast<int16_t>(y + dy);
}

uint16_t Sprite::Width() const {
  return Frame(1).width;
}

void Sprite::SetFrameDelay(uint16_t frame, uint16_t delay) {
  Frame(frame).delay = delay;
}

void Sprite::SetAllDelays(uint16_t delay) {
  for (uint16_t n = 1; n <= count; ++n) Frame(n).delay = delay;
}

void Sprite::HideAll() {
  for (uint16_t n = 1; n <= count; ++n) Frame(n).Hide();
}

void Sprite::ShowAll() {
  for (uint16_t n = 1; n <= count; ++n) Frame(n).Show();
}

}  // namespace engine
