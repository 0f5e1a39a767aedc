// The SDL2 window that shows the PC's screen and takes its keyboard.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/display.h"
#include "host/picture/screen_pixels.h"
#include "host/picture/shown_screen.h"

namespace host::window {

struct WindowOptions {
  picture::GlyphFunction glyph = nullptr;  // the 8 x 16 font of the text mode
  std::string screenshotDirectory = ".";
  int width = 960;  // the window's first size: the screen three times over
  int height = 720;
  // Called when the display's connection is lost, with the one line that says so. It must end the
  // process without returning and without a call on the connection; null: the line is written
  // and the process ends with exit code 69.
  std::function<void(const std::string& line)> displayLost;
};

class SdlWindow : public Display {
 public:
  // Opens the window; null with SDL's reason in error when it cannot be had.
  static std::unique_ptr<SdlWindow> Open(const WindowOptions& options, std::string& error);
  ~SdlWindow() override;

  void Show(const ScreenState& screen) override;
  bool Poll(const std::function<void(uint16_t key)>& pushKey) override;
  void Sleep(int timeoutMs) override;
  // Paused, the title says so with the moment: "cartoon: paused at 0:28.73 (tick 523)"; it also
  // tells why a changed archive was not played.
  void ShowMoment(const Moment& moment) override;
  std::vector<TimeRequest> TakeTimeRequests() override;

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

  // Paints the latest screen and presents it when a display refresh has passed since the last, or
  // at once when its mode is not the one presented.
  void RefreshIfDue();
  void Paint();
  // Draws the painted screen; returns false when nothing needs presenting.
  bool Draw();
  bool DrawWithRenderer();
  bool DrawIntoWindow();
  void Present();
  [[noreturn]] static void ConnectionLost();
  int64_t Milliseconds() const;
  void HandleKeyDown(int scancode, bool repeat, uint16_t mod,
                     const std::function<void(uint16_t key)>& pushKey);
  // The time controls' keys: Pause or Ctrl+P always, the arrows and Home while paused. True when
  // the key was one of them.
  bool HandleTimeKey(int scancode, bool repeat);
  void SetTitle();
  void SaveScreenshot();
  // Full screen and back, the key's second press restoring the window's size and place.
  void ToggleFullscreen();

  WindowOptions options_;
  std::unique_ptr<Sdl> sdl_;
  bool closed_ = false;

  // The screen as last shown, copied, so a refresh that comes later (or the cursor's blink)
  // needs nothing of the PC.
  picture::ShownScreen shown_;
  std::vector<uint32_t> painted_;
  std::vector<uint32_t> drawn_;  // the painted screen as the window shows it, when drawn directly
  bool wholeWindow_ = true;      // borders and picture must all be drawn again (resized, exposed)

  // Full screen made by us where no window manager gives it: the window moved and resized over
  // the display, and where it was before.
  bool covering_ = false;
  int windowedX_ = 0, windowedY_ = 0, windowedWidth_ = 0, windowedHeight_ = 0;

  bool dirty_ = false;              // the copy differs from what the window shows
  picture::BlinkPhase shownBlink_;  // the blink phase the window shows
  static constexpr int64_t kNeverPresented = -1000000;
  int64_t lastPresent_ = kNeverPresented;
  uint8_t presentedMode_ = 0;  // the mode of the screen last presented
  int refreshMs_ = 16;

  std::vector<bool> held_;       // keys down, by SDL scancode
  std::vector<bool> swallowed_;  // keys the window took for itself while they are down

  // The time controls: paused as the PC last said, or as the pause key has asked since.
  bool paused_ = false;
  Moment moment_;
  std::vector<TimeRequest> requests_;
  std::string title_ = "cartoon";
};

}  // namespace host::window
