// The PC's screen as a display last took it, copied, so that a refresh that comes later, the
// cursor's blink or a screenshot needs nothing of the PC, and so that a screen that changed
// nothing is not drawn again.
#pragma once

#include <cstdint>
#include <vector>

#include "host/display.h"

namespace host::picture {

class ShownScreen {
 public:
  // Before the first Take: the text mode with every cell `cell`, the cursor at the top left, the
  // graphics memory and the DAC all zero.
  explicit ShownScreen(uint16_t cell);

  // Copies what the screen's mode shows: in mode 13h the graphics memory and the DAC, in the text
  // mode the cells and the cursor; what the mode does not show is kept. A null pointer means the
  // part was not given and is kept as it is. Returns whether anything changed, the mode included.
  bool Take(const ScreenState& screen);

  // The held screen, pointing into this object's copies.
  ScreenState State() const;
  uint8_t Mode() const { return mode_; }

 private:
  uint8_t mode_;
  std::vector<uint8_t> graphics_;
  std::vector<uint8_t> dac_;
  std::vector<uint16_t> text_;
  int cursorRow_ = 0;
  int cursorColumn_ = 0;
};

}  // namespace host::picture
