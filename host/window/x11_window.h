// Our own window on X11, on XCB, for displays where no GPU draws for windows (Xvfb, VNC, a
// machine without a GPU): the window's memory is shared with the X server (MIT-SHM) and drawn by
// nearest neighbours, as the SDL window draws there, without SDL's start of some 40 ms.
#pragma once

#include <memory>
#include <string>

#include "host/window/painted_window.h"

namespace host::window {

class X11Window : public PaintedWindow {
 public:
  // Opens the window; null with the reason in error when it cannot be had, or when it is not the
  // window for this display: one where a GPU draws for windows, or whose screen does not hold
  // its pixels as 32-bit true colour.
  static std::unique_ptr<X11Window> Open(const WindowOptions& options, std::string& error);
  ~X11Window() override;

  bool Poll(const std::function<void(uint16_t key)>& pushKey) override;

 private:
  struct X;
  explicit X11Window(const WindowOptions& options);

  bool Draw() override;
  void SetWindowTitle(const std::string& title) override;
  void ToggleFullscreen() override;
  bool EventsWaiting() override;
  bool WaitForEvents(int timeoutMs) override;

  // The window's memory for its present size; false when none can be had.
  bool FrameForSize(bool& newFrame);
  // Hands the area of the window's memory to the X server.
  void Put(const Area& area);
  // Waits until the X server has read the last area handed to it, so it can be drawn again.
  void AwaitPut();
  void HandleEvent(const void* event, const std::function<void(uint16_t key)>& pushKey);
  bool WindowManagerGivesFullScreen();
  [[noreturn]] void ConnectionLost();

  std::unique_ptr<X> x_;

  // Full screen made by us where no window manager gives it: the window moved and resized over
  // the screen, and where it was before.
  bool covering_ = false;
  bool managerFullscreen_ = false;  // full screen asked of the window manager
  int windowedX_ = 0, windowedY_ = 0, windowedWidth_ = 0, windowedHeight_ = 0;
};

}  // namespace host::window
