/*
 * Picks the window's backend from four environment values and, only when they leave our own window
 * possible, a GPU probe; the overload without arguments gathers these for this process and passes
 * them on.
 */
#include "host/window/window_choice.h"

#include "host/environment.h"
#include "host/window/window_system.h"

namespace host::window {

WindowBackend ChooseWindowBackend(const WindowSurroundings& s) {
  if (s.display.empty() || !s.waylandDisplay.empty() || !s.sdlVideoDriver.empty() ||
      !s.sdlRenderDriver.empty()) {
    return WindowBackend::kSdl;
  }
  // A null probe counts as no GPU.
  return s.gpuDevice != nullptr && s.gpuDevice() ? WindowBackend::kSdl : WindowBackend::kOwnX11;
}

WindowBackend ChooseWindowBackend() {
  WindowSurroundings surroundings;
  surroundings.display = Environment("DISPLAY");
  surroundings.waylandDisplay = Environment("WAYLAND_DISPLAY");
  surroundings.sdlVideoDriver = Environment("SDL_VIDEODRIVER");
  surroundings.sdlRenderDriver = Environment("SDL_RENDER_DRIVER");
  surroundings.gpuDevice = HasGpuDevice;
  return ChooseWindowBackend(surroundings);
}

}  // namespace host::window
