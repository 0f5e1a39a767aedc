// The window's icon, the show's fox under the moon, as pixels the program carries.
#pragma once

#include <cstdint>

namespace host::window {

struct IconPixels {
  int width = 0;  // 0 when the build could not draw the icon
  int height = 0;
  const uint32_t* argb = nullptr;  // 0xAARRGGBB, rows top first
};

// Made at build time from the art (make_icon.py), or none (no_window_icon.cpp) where the art
// cannot be drawn.
IconPixels WindowIcon();

}  // namespace host::window
