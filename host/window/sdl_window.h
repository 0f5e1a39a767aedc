// The SDL2 window that shows the PC's screen and takes its keyboard.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/window/painted_window.h"

namespace host::window {

class SdlWindow : public PaintedWindow {
 public:
  // Opens the window; null with SDL's reason in error when it cannot be had.
  static std::unique_ptr<SdlWindow> Open(const WindowOptions& options, std::string& error);
  ~SdlWindow() override;

  bool Poll(const std::function<void(uint16_t key)>& pushKey) override;

  // Draws the latest screen and reads back the window's pixels (0xAARRGGBB), for tests.
  bool ReadPixels(std::vector<uint32_t>& argb, int& width, int& height);
  bool Fullscreen() const;
  uint32_t WindowId() const;

 private:
  struct Sdl;
  explicit SdlWindow(const WindowOptions& options);

  // The steps of Open; each sets error and returns false when SDL fails it.
  static bool StartVideo(Sdl& sdl, std::string& error);
  static bool CreateWindow(Sdl& sdl, const WindowOptions& options, std::string& error);
  static bool CreateRenderer(Sdl& sdl, std::string& error);
  static int RefreshMilliseconds(const Sdl& sdl, int unknown);

  bool Draw() override;
  void Present() override;
  void SetWindowTitle(const std::string& title) override;
  void ToggleFullscreen() override;
  bool EventsWaiting() override;
  bool WaitForEvents(int timeoutMs) override;
  bool DrawWithRenderer();
  bool DrawIntoWindow();
  [[noreturn]] static void ConnectionLost();

  std::unique_ptr<Sdl> sdl_;

  // Full screen made by us where no window manager gives it: the window moved and resized over
  // the display, and where it was before.
  bool covering_ = false;
  int windowedX_ = 0, windowedY_ = 0, windowedWidth_ = 0, windowedHeight_ = 0;
};

}  // namespace host::window
