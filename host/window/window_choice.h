// Which window shows the PC: our own on X11 where it draws as the SDL window would there (into
// its own memory, no GPU drawing for it), SDL's everywhere else.
#pragma once

#include <string_view>

namespace host::window {

enum class WindowBackend {
  kOwnX11,  // cartoon-x11.so, with SDL's window where it cannot open
  kSdl,     // cartoon-window.so
};

// What the choice reads: the environment's variables and whether the machine has a GPU device.
struct WindowSurroundings {
  std::string_view display;          // DISPLAY
  std::string_view waylandDisplay;   // WAYLAND_DISPLAY
  std::string_view sdlVideoDriver;   // SDL_VIDEODRIVER
  std::string_view sdlRenderDriver;  // SDL_RENDER_DRIVER
  bool (*gpuDevice)() = nullptr;     // asked last, and only where the rest allows our own
};

// Our own window on X11 (DISPLAY set, no Wayland), where no GPU device is there and the user has
// asked SDL for nothing by name; SDL's otherwise, whose renderer then draws on the GPU. Our own
// window declines, for SDL's, a display whose server offers a GPU's way into its windows.
WindowBackend ChooseWindowBackend(const WindowSurroundings& surroundings);

// The choice for this process.
WindowBackend ChooseWindowBackend();

}  // namespace host::window
