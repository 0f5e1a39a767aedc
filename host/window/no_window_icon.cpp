// The window's icon where the build cannot draw the art (no python3 with Pillow): none.
#include "host/window/window_icon.h"

namespace host::window {

IconPixels WindowIcon() {
  return {};
}

}  // namespace host::window
