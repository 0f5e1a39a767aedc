/*
 * Keeps a copy of the last screen taken and tells whether a new one differs. Take compares and
 * copies the parts its mode shows; State lends the copies out in the form PaintScreen reads.
 */
#include "host/picture/shown_screen.h"

#include <cstring>

#include "base/timer.h"
#include "base/vga.h"
#include "host/picture/screen_pixels.h"

namespace host::picture {

namespace {

// Copies from into to; returns whether anything changed. Null: nothing given, nothing changed.
template <typename T>
bool CopyChanged(const T* from, std::vector<T>& to) {
  // The held vector's size sets the length, so from must point to at least that many elements.
  if (from == nullptr || std::memcmp(to.data(), from, to.size() * sizeof(T)) == 0) return false;
  std::memcpy(to.data(), from, to.size() * sizeof(T));
  return true;
}

}  // namespace

ShownScreen::ShownScreen(uint16_t cell)
    : mode_(vga::kTextMode),
      graphics_(vga::kScreenBytes),
      // 256 colours of three six-bit components.
      dac_(256 * 3),
      text_(static_cast<size_t>(vga::kTextColumns * vga::kTextRows), cell) {}

bool ShownScreen::Take(const ScreenState& screen) {
  bool changed = screen.mode != mode_;
  mode_ = screen.mode;
  if (mode_ == vga::kGraphicsMode) {
    // The |= does not short-circuit, so the DAC is copied even when the graphics have already
    // changed.
    changed |= CopyChanged(screen.graphics, graphics_);
    changed |= CopyChanged(screen.dac, dac_);
  } else {
    changed |= CopyChanged(screen.text, text_);
    changed |= screen.cursorRow != cursorRow_ || screen.cursorColumn != cursorColumn_;
    cursorRow_ = screen.cursorRow;
    cursorColumn_ = screen.cursorColumn;
  }
  return changed;
}

ScreenState ShownScreen::State() const {
  return {mode_, graphics_.data(), dac_.data(), text_.data(), cursorRow_, cursorColumn_};
}

}  // namespace host::picture
