#include "host/window/painted_window.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/exit_codes.h"
#include "base/timer.h"
#include "base/vga.h"
#include "host/environment.h"
#include "host/file.h"
#include "host/keys/key_map.h"
#include "host/picture/png_writer.h"

namespace host::window {

namespace {

// For each of count pixels of a picture, the nearest of source pixels: the one under its centre.
void NearestSources(int count, int source, std::vector<int>& map) {
  map.resize(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    map[static_cast<size_t>(i)] =
        static_cast<int>((int64_t{2} * i + 1) * source / (int64_t{2} * count));
  }
}

// One row of the screen widened into the window: each pixel repeated factor times, a factor known
// at compile time so the loop is a run of plain stores.
template <int factor>
void WidenRow(const uint32_t* in, int width, uint32_t* out) {
  for (int x = 0; x < width; ++x) {
    for (int k = 0; k < factor; ++k) out[k] = in[x];
    out += factor;
  }
}

using RowWidener = void (*)(const uint32_t* in, int width, uint32_t* out);

// The widener for a whole-number factor, null for the others (each pixel then looked up).
RowWidener WidenerFor(int factor) {
  switch (factor) {
    case 1:
      return WidenRow<1>;
    case 2:
      return WidenRow<2>;
    case 3:
      return WidenRow<3>;
    case 4:
      return WidenRow<4>;
    case 5:
      return WidenRow<5>;
    case 6:
      return WidenRow<6>;
    default:
      return nullptr;
  }
}

}  // namespace

Area FourByThree(int width, int height) {
  Area r;
  if (width * kAspectHeight >= height * kAspectWidth) {
    r.h = height;
    r.w = height * kAspectWidth / kAspectHeight;
  } else {
    r.w = width;
    r.h = width * kAspectHeight / kAspectWidth;
  }
  r.x = (width - r.w) / 2;
  r.y = (height - r.h) / 2;
  return r;
}

int BorderAreas(int width, int height, const Area& picture, Area borders[4]) {
  const Area all[4] = {
      {0, 0, width, picture.y},
      {0, picture.y + picture.h, width, height - picture.y - picture.h},
      {0, picture.y, picture.x, picture.h},
      {picture.x + picture.w, picture.y, width - picture.x - picture.w, picture.h},
  };
  int count = 0;
  for (const Area& r : all) {
    if (r.w > 0 && r.h > 0) borders[count++] = r;
  }
  return count;
}

std::string ConnectionLostLine() {
  return "The window's display " + std::string(Environment("DISPLAY")) +
         " is gone: its connection was lost";
}

void EndForLostDisplay(const std::function<void(const std::string&)>& displayLost) {
  const std::string line = ConnectionLostLine();
  if (displayLost) displayLost(line);
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  std::_Exit(exit_codes::kUnavailable);
}

PaintedWindow::PaintedWindow(const WindowOptions& options)
    : options_(options),
      // Blank cells (space, light grey on black), as a mode set leaves them.
      shown_(0x0720),
      held_(SDL_NUM_SCANCODES),
      swallowed_(SDL_NUM_SCANCODES) {
  start_ = Milliseconds();
}

PaintedWindow::~PaintedWindow() = default;

int64_t PaintedWindow::Milliseconds() const {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(now).count() - start_;
}

void PaintedWindow::Show(const ScreenState& screen) {
  // The PC shows its screen at every wait, most often unchanged: only a change is drawn.
  const bool changed = shown_.Take(screen);
  dirty_ = dirty_ || changed;
  RefreshIfDue();
}

void PaintedWindow::Paint() {
  picture::PaintScreen(shown_.State(), options_.glyph, shownBlink_, painted_);
}

void PaintedWindow::DrawFirstFrame() {
  dirty_ = true;
  RefreshIfDue();
  // The blank screen only stands in until the program's first screen, which is drawn as soon as
  // it comes rather than a refresh later.
  lastPresent_ = kNeverPresented;
}

void PaintedWindow::RefreshIfDue() {
  const int64_t now = Milliseconds();
  const picture::BlinkPhase blink = picture::BlinkPhaseAt(now);
  const bool blinked = picture::BlinkChanged(shown_.Mode(), shownBlink_, blink);
  if (!dirty_ && !blinked) return;
  // A screen of another mode replaces the whole picture, and nothing would come to be merged with
  // it: it is drawn as it comes, as the show's first frame just after the text screen.
  if (now - lastPresent_ < refreshMs_ && shown_.Mode() == presentedMode_) return;
  shownBlink_ = blink;
  Paint();
  if (Draw()) Present();
  lastPresent_ = now;
  presentedMode_ = shown_.Mode();
  dirty_ = false;
}

void PaintedWindow::Sleep(int timeoutMs) {
  const int64_t deadline = Milliseconds() + std::max(0, timeoutMs);
  for (;;) {
    RefreshIfDue();
    const int64_t now = Milliseconds();
    int64_t wait = deadline - now;
    if (wait <= 0) return;
    // Wake for the next refresh that is owed, and for the cursor's next blink.
    if (dirty_) wait = std::min(wait, std::max<int64_t>(1, lastPresent_ + refreshMs_ - now));
    if (shown_.Mode() != vga::kGraphicsMode)
      wait = std::min<int64_t>(wait, picture::MillisecondsToNextBlink(now));
    if (EventsWaiting()) return;
    if (!WaitForEvents(static_cast<int>(wait))) return;
  }
}

bool PaintedWindow::PrepareDirect(int width, int height, bool newFrame, bool blackFrame) {
  Direct& d = direct_;
  const uint8_t mode = shown_.Mode();
  const int sourceWidth = picture::PaintedWidth(mode), sourceHeight = picture::PaintedHeight(mode);
  if (newFrame || width != d.frameWidth || height != d.frameHeight ||
      sourceWidth != d.sourceWidth || sourceHeight != d.sourceHeight) {
    d.frameWidth = width;
    d.frameHeight = height;
    d.sourceWidth = sourceWidth;
    d.sourceHeight = sourceHeight;
    d.picture = FourByThree(width, height);
    NearestSources(d.picture.w, sourceWidth, d.sourceColumn);
    d.columnStart.assign(static_cast<size_t>(sourceWidth) + 1, d.picture.w);
    for (int x = d.picture.w - 1; x >= 0; --x) {
      d.columnStart[static_cast<size_t>(d.sourceColumn[static_cast<size_t>(x)])] = x;
    }
    // A screen column that no picture column shows (a picture narrower than the screen) starts
    // where the next one does.
    for (int x = sourceWidth - 1; x >= 0; --x) {
      d.columnStart[static_cast<size_t>(x)] = std::min(d.columnStart[static_cast<size_t>(x)],
                                                       d.columnStart[static_cast<size_t>(x) + 1]);
    }
    NearestSources(d.picture.h, sourceHeight, d.sourceRow);
    wholeWindow_ = true;
  }
  // What differs from the window's picture: in each of the screen's rows, the pixels from
  // changedLeft up to changedRight; the whole screen after a change of size.
  std::vector<int>& left = d.changedLeft;
  std::vector<int>& right = d.changedRight;
  left.assign(static_cast<size_t>(sourceHeight), 0);
  right.assign(static_cast<size_t>(sourceHeight), sourceWidth);
  // Drawn against black (the bars already black), only the pixels that are not.
  if (blackFrame) {
    wholeWindow_ = false;
  } else if (wholeWindow_ || drawn_.size() != painted_.size()) {
    return true;
  }
  const std::vector<uint32_t> black(blackFrame ? static_cast<size_t>(sourceWidth) : 0,
                                    picture::Argb(0, 0, 0));
  bool any = false;
  for (int y = 0; y < sourceHeight; ++y) {
    const size_t row = static_cast<size_t>(y) * static_cast<size_t>(sourceWidth);
    const uint32_t* now = painted_.data() + row;
    const uint32_t* was = blackFrame ? black.data() : drawn_.data() + row;
    int l = 0, r = sourceWidth;
    while (l < r && now[l] == was[l]) ++l;
    while (r > l && now[r - 1] == was[r - 1]) --r;
    left[static_cast<size_t>(y)] = l;
    right[static_cast<size_t>(y)] = r;
    any = any || l < r;
  }
  return any;
}

void PaintedWindow::DrawPrepared(uint8_t* pixels, int pitch, Area& drawn) {
  const Direct& d = direct_;
  const Area& p = d.picture;
  if (wholeWindow_) {
    Area borders[4];
    const int count = BorderAreas(d.frameWidth, d.frameHeight, p, borders);
    for (int i = 0; i < count; ++i) {
      const Area& b = borders[i];
      for (int y = b.y; y < b.y + b.h; ++y) {
        std::memset(pixels + static_cast<ptrdiff_t>(y) * pitch + static_cast<ptrdiff_t>(b.x) * 4, 0,
                    static_cast<size_t>(b.w) * 4);
      }
    }
  }
  const int width = d.sourceWidth;
  const int* columns = d.sourceColumn.data();
  const int* columnStart = d.columnStart.data();
  const RowWidener widen = p.w % width == 0 ? WidenerFor(p.w / width) : nullptr;
  // The window's pixels drawn: columns changedX0 to changedX1 - 1 of rows top to bottom - 1.
  int top = -1, bottom = -1, changedX0 = p.w, changedX1 = 0;
  const uint32_t* previous = nullptr;
  int previousSource = -1;
  for (int y = 0; y < p.h; ++y) {
    const auto source = static_cast<size_t>(d.sourceRow[static_cast<size_t>(y)]);
    const int l = d.changedLeft[source], r = d.changedRight[source];
    if (l >= r) continue;
    const int x0 = columnStart[l], x1 = columnStart[r];
    auto* out = reinterpret_cast<uint32_t*>(pixels + static_cast<ptrdiff_t>(p.y + y) * pitch) + p.x;
    if (static_cast<int>(source) == previousSource) {
      // The next window row of the same screen row.
      std::memcpy(out + x0, previous + x0, static_cast<size_t>(x1 - x0) * sizeof(uint32_t));
    } else {
      const uint32_t* in = painted_.data() + source * static_cast<size_t>(width);
      if (widen != nullptr) {
        widen(in + l, r - l, out + x0);
      } else {
        for (int x = x0; x < x1; ++x) out[x] = in[columns[x]];
      }
    }
    previous = out;
    previousSource = static_cast<int>(source);
    if (top < 0) top = p.y + y;
    bottom = p.y + y + 1;
    changedX0 = std::min(changedX0, x0);
    changedX1 = std::max(changedX1, x1);
  }
  if (wholeWindow_) {
    drawn = {0, 0, d.frameWidth, d.frameHeight};
  } else if (top >= 0) {
    drawn = {p.x + changedX0, top, changedX1 - changedX0, bottom - top};
  } else {
    drawn = {};
  }
}

void PaintedWindow::FinishDrawing() {
  drawn_.swap(painted_);  // painted_ is painted whole again before its next use
  wholeWindow_ = false;
}

void PaintedWindow::KeyDown(int scancode, bool repeat, bool capsLock, bool numLock,
                            const std::function<void(uint16_t key)>& pushKey) {
  if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return;
  const auto index = static_cast<size_t>(scancode);
  held_[index] = true;
  if (swallowed_[index]) {
    // A key the window took stays the window's until it is let go, repeats included; a step
    // repeats while its key is held.
    if (repeat && paused_) HandleTimeKey(scancode, repeat);
    return;
  }
  const bool alt = held_[SDL_SCANCODE_LALT] || held_[SDL_SCANCODE_RALT];
  const bool enter = scancode == SDL_SCANCODE_RETURN || scancode == SDL_SCANCODE_KP_ENTER;
  if ((enter && alt) || scancode == SDL_SCANCODE_F11) {
    swallowed_[index] = true;
    if (!repeat) {
      RedrawWhole();
      ToggleFullscreen();
    }
    return;
  }
  if (scancode == SDL_SCANCODE_F12) {
    swallowed_[index] = true;
    if (!repeat) SaveScreenshot();
    return;
  }
  if (HandleTimeKey(scancode, repeat)) {
    swallowed_[index] = true;
    return;
  }
  // Paused, no key reaches the PC.
  if (paused_) return;
  keys::Modifiers modifiers;
  modifiers.shift = held_[SDL_SCANCODE_LSHIFT] || held_[SDL_SCANCODE_RSHIFT];
  modifiers.ctrl = held_[SDL_SCANCODE_LCTRL] || held_[SDL_SCANCODE_RCTRL];
  modifiers.alt = alt;
  modifiers.capsLock = capsLock;
  modifiers.numLock = numLock;
  const uint16_t code = keys::KeyCodeOfPress(static_cast<SDL_Scancode>(scancode), modifiers);
  if (code != 0) pushKey(code);
}

void PaintedWindow::KeyUp(int scancode) {
  if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return;
  held_[static_cast<size_t>(scancode)] = false;
  swallowed_[static_cast<size_t>(scancode)] = false;
}

void PaintedWindow::LetKeysGo() {
  std::fill(held_.begin(), held_.end(), false);
  std::fill(swallowed_.begin(), swallowed_.end(), false);
}

bool PaintedWindow::HandleTimeKey(int scancode, bool repeat) {
  const bool ctrl = held_[SDL_SCANCODE_LCTRL] || held_[SDL_SCANCODE_RCTRL];
  if (scancode == SDL_SCANCODE_PAUSE || (ctrl && scancode == SDL_SCANCODE_P)) {
    if (!repeat) {
      requests_.push_back({TimeRequest::Kind::kTogglePause, 0});
      paused_ = !paused_;
    }
    return true;
  }
  if (!paused_) return false;
  const bool shift = held_[SDL_SCANCODE_LSHIFT] || held_[SDL_SCANCODE_RSHIFT];
  const auto kind = shift ? TimeRequest::Kind::kStepSeconds : TimeRequest::Kind::kStepFrames;
  switch (scancode) {
    case SDL_SCANCODE_RIGHT:
      requests_.push_back({kind, 1});
      return true;
    case SDL_SCANCODE_LEFT:
      requests_.push_back({kind, -1});
      return true;
    case SDL_SCANCODE_HOME:
      if (!repeat) requests_.push_back({TimeRequest::Kind::kMoveTo, 0});
      return true;
    default:
      return false;
  }
}

void PaintedWindow::ShowMoment(const Moment& moment) {
  moment_ = moment;
  paused_ = moment.paused;
  SetTitle();
}

std::vector<TimeRequest> PaintedWindow::TakeTimeRequests() {
  std::vector<TimeRequest> requests;
  requests.swap(requests_);
  return requests;
}

// "cartoon" while the show plays, as ever; paused, the moment in show time and in ticks; and
// why a changed archive was not played, while that stands.
void PaintedWindow::SetTitle() {
  std::string title = "cartoon";
  if (moment_.paused) {
    // The moment the tick began, in minutes, seconds and hundredths since start-up.
    const uint64_t centiseconds =
        (moment_.tick * timer::kTimerDivisor * 100 + timer::kTimerHz - 1) / timer::kTimerHz;
    char moment[96];
    std::snprintf(moment, sizeof moment, ": paused at %llu:%02llu.%02llu (tick %llu)",
                  static_cast<unsigned long long>(centiseconds / 6000),
                  static_cast<unsigned long long>(centiseconds / 100 % 60),
                  static_cast<unsigned long long>(centiseconds % 100),
                  static_cast<unsigned long long>(moment_.tick));
    title += moment;
  }
  if (!moment_.note.empty()) title += (moment_.paused ? "; " : ": ") + moment_.note;
  if (title == title_) return;
  title_ = title;
  SetWindowTitle(title_);
}

void PaintedWindow::SaveScreenshot() {
  std::vector<uint32_t> painted;
  picture::PaintScreen(shown_.State(), options_.glyph, shownBlink_, painted);
  std::vector<uint8_t> rgb;
  picture::StretchToShot(painted.data(), picture::PaintedWidth(shown_.Mode()),
                         picture::PaintedHeight(shown_.Mode()), rgb);
  // The first free name of cartoon-0001.png to cartoon-9999.png; an existing file is never
  // replaced, even one made between the look and the write.
  for (int number = 1; number <= 9999; ++number) {
    char name[32];
    std::snprintf(name, sizeof name, "cartoon-%04d.png", number);
    const std::string path = options_.screenshotDirectory + "/" + name;
    if (FileExists(path)) continue;
    std::string error;
    if (picture::WritePng(path, picture::kShotWidth, picture::kShotHeight, rgb.data(), error,
                          true)) {
      std::fprintf(stderr, "Saved the screen as %s\n", path.c_str());
      return;
    }
    if (FileExists(path)) continue;
    std::fprintf(stderr, "Cannot save the screen as %s: %s\n", path.c_str(), error.c_str());
    return;
  }
  std::fprintf(stderr, "Cannot save the screen: cartoon-0001.png to cartoon-9999.png exist\n");
}

}  // namespace host::window
