// What every window of `cartoon` does whatever shows it (SDL2, or our own on X11): the screen as
// last shown and its painting, the direct nearest-neighbour drawing into a window's 32-bit memory
// with only the changed rows, the refresh schedule and the cursor's blink, the keys with those the
// window keeps for itself and the time controls, the title's text and the screenshot. A backend
// gives the drawing itself, the title, full screen and the wait for its events.
#pragma once

#include <cstdint>
#include <functional>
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

// A rectangle of a window's pixels.
struct Area {
  int x = 0, y = 0, w = 0, h = 0;
};

// The PC's screen shows 320 x 200 (and 720 x 400) pixels on a 4:3 tube.
constexpr int kAspectWidth = 4;
constexpr int kAspectHeight = 3;
// The smallest window: the screen's width at 4:3.
constexpr int kMinimumWidth = 320;
constexpr int kMinimumHeight = kMinimumWidth * kAspectHeight / kAspectWidth;

// The largest 4:3 rectangle centred in an output of width x height.
Area FourByThree(int width, int height);

// The parts of the window outside the picture: at most four bars, the empty ones left out.
int BorderAreas(int width, int height, const Area& picture, Area borders[4]);

// The line that tells of a display whose connection was lost, named by DISPLAY's value.
std::string ConnectionLostLine();

// Writes the line, calls the window's handler of a lost display with it, and ends the process
// with exit code 69 (as it ends when the handler returns).
[[noreturn]] void EndForLostDisplay(const std::function<void(const std::string&)>& displayLost);

class PaintedWindow : public Display {
 public:
  ~PaintedWindow() override;

  void Show(const ScreenState& screen) override;
  void Sleep(int timeoutMs) override;
  // Paused, the title says so with the moment: "cartoon: paused at 0:28.73 (tick 523)"; it also
  // tells why a changed archive was not played.
  void ShowMoment(const Moment& moment) override;
  std::vector<TimeRequest> TakeTimeRequests() override;

 protected:
  explicit PaintedWindow(const WindowOptions& options);

  // --- What the backend gives ---
  // Draws the painted screen (painted_); returns false when nothing needs presenting.
  virtual bool Draw() = 0;
  // Shows what Draw drew, where drawing does not show it by itself.
  virtual void Present() {}
  virtual void SetWindowTitle(const std::string& title) = 0;
  // Full screen and back, the key's second press restoring the window's size and place.
  virtual void ToggleFullscreen() = 0;
  // Whether events wait to be handled (or the connection is gone, which Poll then tells).
  virtual bool EventsWaiting() = 0;
  // Waits up to timeoutMs for the display's events; false when the wait should end Sleep (a
  // signal came, or the backend cannot wait on its connection).
  virtual bool WaitForEvents(int timeoutMs) = 0;

  // --- What the backend calls ---
  // Paints the latest screen and presents it when a display refresh has passed since the last, or
  // at once when its mode is not the one presented.
  void RefreshIfDue();
  void Paint();
  // The first frame, drawn at once; the program's first screen then comes without waiting a
  // refresh for it.
  void DrawFirstFrame();
  // The first frame owed instead, for a window that is black until the first refresh draws it.
  void OweFirstFrame() { dirty_ = true; }
  // Resized, exposed or restored: the whole window is drawn again.
  void RedrawWhole() {
    dirty_ = true;
    wholeWindow_ = true;
  }
  // Key presses by physical key (SDL_Scancode, the USB HID usage numbers), and their releases.
  void KeyDown(int scancode, bool repeat, bool capsLock, bool numLock,
               const std::function<void(uint16_t key)>& pushKey);
  void KeyUp(int scancode);
  // The window lost the keyboard: the releases of keys held now go to another window.
  void LetKeysGo();
  int64_t Milliseconds() const;

  // Direct drawing into a window's memory of 0x??RRGGBB pixels. Prepare places the picture for
  // a frame of width x height (a new frame: drawn whole) and finds the screen's rows that differ
  // from those drawn; false when none does. DrawPrepared then draws them (the black bars too when
  // whole) and gives the area it drew; FinishDrawing keeps the painted screen as drawn.
  // A black frame is fresh memory (all zero) of a window the server shows black: its rows are
  // drawn where they differ from black, the rest left untouched.
  bool PrepareDirect(int width, int height, bool newFrame, bool blackFrame = false);
  void DrawPrepared(uint8_t* pixels, int pitch, Area& drawn);
  void FinishDrawing();
  bool DrawingWhole() const { return wholeWindow_; }
  const Area& PicturePlace() const { return direct_.picture; }

  WindowOptions options_;
  // The screen as last shown, copied, so a refresh that comes later (or the cursor's blink)
  // needs nothing of the PC.
  picture::ShownScreen shown_;
  std::vector<uint32_t> painted_;
  int refreshMs_ = 16;
  bool closed_ = false;

 private:
  // The time controls' keys: Pause or Ctrl+P always, the arrows and Home while paused. True when
  // the key was one of them.
  bool HandleTimeKey(int scancode, bool repeat);
  void SetTitle();
  void SaveScreenshot();

  struct Direct {
    int frameWidth = 0, frameHeight = 0;
    int sourceWidth = 0, sourceHeight = 0;
    Area picture;                   // where the screen lies in the window
    std::vector<int> sourceColumn;  // for each column of the picture, the screen's column
    std::vector<int> sourceRow;     // for each row of the picture, the screen's row
    std::vector<int> columnStart;   // for each column of the screen, its first of the picture
    std::vector<int> changedLeft, changedRight;  // of each screen row, the span that changed
  };
  Direct direct_;
  std::vector<uint32_t> drawn_;  // the painted screen as the window shows it, when drawn directly
  bool wholeWindow_ = true;      // borders and picture must all be drawn again (resized, exposed)

  bool dirty_ = false;              // the copy differs from what the window shows
  picture::BlinkPhase shownBlink_;  // the blink phase the window shows
  static constexpr int64_t kNeverPresented = -1000000;
  int64_t lastPresent_ = kNeverPresented;
  uint8_t presentedMode_ = 0;  // the mode of the screen last presented
  int64_t start_ = 0;          // the clock's reading at the window's start

  std::vector<bool> held_;       // keys down, by scancode
  std::vector<bool> swallowed_;  // keys the window took for itself while they are down

  // The time controls: paused as the PC last said, or as the pause key has asked since.
  bool paused_ = false;
  Moment moment_;
  std::vector<TimeRequest> requests_;
  std::string title_ = "cartoon";
};

}  // namespace host::window
