// The PC's screen in a web page: the screen painted through the DAC (or the text mode's 8 x 16
// font), the rows that changed handed to the page's canvas, and the page's keys mapped as the
// window maps them. The page's own script (page.js) queues the keys, owns the canvas and offers
// full screen and the PNG of the screen; it learns the PC's video mode and when the program
// waits, so it can say how to start beside the screen. It is told the moment the run stands at,
// for its time controls (play and pause, the steps, the scrubber and the link to the moment),
// whose requests it hands to the PC. A show hands control back to the browser unless the program
// slept within the last refresh, so the page stays alive on either clock.
#include <emscripten.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/font.h"
#include "base/timer.h"
#include "base/vga.h"
#include "host/display.h"
#include "host/keys/key_map.h"
#include "host/picture/screen_pixels.h"
#include "host/picture/shown_screen.h"

// clang-format off
EM_JS(int, cartoon_page_open, (), {
  return typeof Module.cartoonPage === 'object' && Module.cartoonPage.canvas ? 1 : 0;
});

// Paints rows from up to below (of width x height RGBA bytes at pixels, which hold those rows)
// into the canvas, resizing it to the mode's picture.
EM_JS(void, cartoon_page_draw, (const uint8_t* pixels, int width, int height, int from, int to), {
  Module.cartoonPage.draw(HEAPU8.subarray(pixels + from * width * 4, pixels + to * width * 4),
                          width, height, from, to);
});

// Sleeps until a key or a request of the time controls is queued, or ms milliseconds have
// passed: one wait of the browser's, not a poll.
EM_ASYNC_JS(void, cartoon_page_sleep, (int ms), {
  await Module.cartoonPage.sleep(ms);
});

// The next key of the page's queue: the USB usage of the physical key (as SDL's scancodes
// number them) | Shift << 16 | Ctrl << 17 | Alt << 18 | Caps Lock << 19 | Num Lock << 20; -1
// when the queue is empty.
EM_JS(int, cartoon_page_next_key, (), {
  const keys = Module.cartoonPage.keys;
  return keys.length > 0 ? keys.shift() : -1;
});

// The video mode of the screen painted next: 0x03 or 0x13.
EM_JS(void, cartoon_page_mode, (int mode), {
  Module.cartoonPage.mode(mode);
});

// The program sleeps with no key queued: it waits for a key or for its time.
EM_JS(void, cartoon_page_waits, (), {
  Module.cartoonPage.waits();
});

// Keys or requests of the time controls are queued.
EM_JS(int, cartoon_page_input_waiting, (), {
  return Module.cartoonPage.keys.length + Module.cartoonPage.requests.length;
});

// The moment the run stands at, for the page's time controls.
EM_JS(void, cartoon_page_moment, (int paused, double tick, double furthest, const char* clock,
                                  const char* keys), {
  Module.cartoonPage.moment(paused !== 0, tick, furthest, UTF8ToString(clock), UTF8ToString(keys));
});

// The next request of the page's time controls: its kind as host::TimeRequest numbers them, its
// amount written at amount; -1 when there is none.
EM_JS(int, cartoon_page_next_request, (double* amount), {
  const requests = Module.cartoonPage.requests;
  if (requests.length === 0) return -1;
  const request = requests.shift();
  HEAPF64[amount >> 3] = request[1];
  return request[0];
});
// clang-format on

namespace host {

namespace {

// The page draws at the browser's refresh; 16 ms is one refresh at 60 Hz.
constexpr int kRefreshMs = 16;

int64_t Milliseconds() {
  return static_cast<int64_t>(emscripten_get_now());
}

class PageDisplay final : public Display {
 public:
  // Until the PC's first screen the page shows cells of zero: all black, the cursor unseen.
  PageDisplay() : shown_(0) {}

  void Show(const ScreenState& screen) override {
    const bool changed = shown_.Take(screen);
    dirty_ = dirty_ || changed;
    Draw();
    // The browser paints, runs the page's handlers and takes its keys only while the program
    // sleeps: on the virtual clock, which never waits, this is the frame's one chance. A program
    // that slept within the last refresh has given the browser its turn already, and each turn
    // costs the browser a task (at least 4 ms later, nested as these are) and the program the
    // unwinding of its stack.
    if (Milliseconds() - lastSleep_ >= kRefreshMs) emscripten_sleep(0);
  }

  bool Poll(const std::function<void(uint16_t key)>& pushKey) override {
    for (int key = cartoon_page_next_key(); key >= 0; key = cartoon_page_next_key()) {
      keys::Modifiers modifiers;
      modifiers.shift = (key & (1 << 16)) != 0;
      modifiers.ctrl = (key & (1 << 17)) != 0;
      modifiers.alt = (key & (1 << 18)) != 0;
      modifiers.capsLock = (key & (1 << 19)) != 0;
      modifiers.numLock = (key & (1 << 20)) != 0;
      const uint16_t code =
          keys::KeyCodeOfPress(static_cast<SDL_Scancode>(key & 0xFFFF), modifiers);
      if (code != 0) pushKey(code);
    }
    Draw();
    return true;  // a page is never closed under the program: it ends with the page
  }

  void ShowMoment(const Moment& moment) override {
    cartoon_page_moment(moment.paused ? 1 : 0, static_cast<double>(moment.tick),
                        static_cast<double>(moment.furthest), moment.clock.c_str(),
                        moment.keys.c_str());
  }

  std::vector<TimeRequest> TakeTimeRequests() override {
    std::vector<TimeRequest> requests;
    double amount = 0;
    for (int kind = cartoon_page_next_request(&amount); kind >= 0;
         kind = cartoon_page_next_request(&amount)) {
      if (kind > static_cast<int>(TimeRequest::Kind::kMoveTo)) continue;
      requests.push_back({static_cast<TimeRequest::Kind>(kind), static_cast<int64_t>(amount)});
    }
    return requests;
  }

  void Sleep(int timeoutMs) override {
    const int64_t deadline = Milliseconds() + std::max(0, timeoutMs);
    if (cartoon_page_input_waiting() == 0) cartoon_page_waits();
    for (;;) {
      Draw();
      if (cartoon_page_input_waiting() > 0) return;
      const int64_t now = Milliseconds();
      int64_t wait = deadline - now;
      if (wait <= 0) return;
      if (shown_.Mode() != vga::kGraphicsMode)
        wait = std::min<int64_t>(wait, picture::MillisecondsToNextBlink(now));
      // A change held back by the refresh is drawn once the refresh allows.
      if (dirty_) wait = std::min<int64_t>(wait, lastDraw_ + kRefreshMs - now);
      cartoon_page_sleep(static_cast<int>(std::max<int64_t>(1, wait)));
      lastSleep_ = Milliseconds();
    }
  }

 private:
  // Paints the screen when it changed, or when the text mode's cursor blinked, at most once a
  // refresh.
  void Draw() {
    const int64_t now = Milliseconds();
    const picture::BlinkPhase blink = picture::BlinkPhaseAt(now);
    const bool blinked = picture::BlinkChanged(shown_.Mode(), shownBlink_, blink);
    if (!dirty_ && !blinked) return;
    if (now - lastDraw_ < kRefreshMs && !ModeChanged()) return;
    shownBlink_ = blink;
    picture::PaintScreen(shown_.State(), vga::Glyph8x16, shownBlink_, painted_);
    const int width = picture::PaintedWidth(shown_.Mode());
    const int height = picture::PaintedHeight(shown_.Mode());
    // Only the rows from the first to the last that changed go to the canvas: the browser's
    // work for a frame grows with the pixels it is handed.
    int from = 0, to = height;
    if (!ModeChanged() && drawn_.size() == painted_.size()) {
      const auto row = [&](int y) { return painted_.begin() + y * width; };
      const auto same = [&](int y) {
        return std::equal(row(y), row(y + 1), drawn_.begin() + y * width);
      };
      while (from < to && same(from)) ++from;
      while (to > from && same(to - 1)) --to;
    }
    // 0xAARRGGBB to the canvas's bytes R, G, B, A.
    rgba_.resize(painted_.size() * 4);
    uint8_t* out = rgba_.data() + static_cast<size_t>(from) * width * 4;
    for (auto pixel = painted_.begin() + from * width; pixel != painted_.begin() + to * width;
         ++pixel) {
      out[0] = static_cast<uint8_t>(*pixel >> 16);
      out[1] = static_cast<uint8_t>(*pixel >> 8);
      out[2] = static_cast<uint8_t>(*pixel);
      out[3] = 0xFF;
      out += 4;
    }
    if (ModeChanged()) cartoon_page_mode(shown_.Mode());
    if (from < to) cartoon_page_draw(rgba_.data(), width, height, from, to);
    // The canvas holds this screen now; the next one is painted whole over the one before.
    drawn_.swap(painted_);
    drawnMode_ = shown_.Mode();
    lastDraw_ = now;
    dirty_ = false;
  }

  bool ModeChanged() const { return drawnMode_ != shown_.Mode(); }

  picture::ShownScreen shown_;
  uint8_t drawnMode_ = 0xFF;
  std::vector<uint32_t> painted_;
  std::vector<uint32_t> drawn_;  // what the canvas holds
  std::vector<uint8_t> rgba_;
  bool dirty_ = true;
  int64_t lastSleep_ = -1000000;  // when the browser last had a turn
  picture::BlinkPhase shownBlink_;
  int64_t lastDraw_ = -1000000;
};

}  // namespace

std::unique_ptr<Display> OpenDisplay(const DisplayLost&, std::string& error) {
  if (cartoon_page_open() == 0) {
    error = "there is no web page to show the screen in";
    return nullptr;
  }
  return std::make_unique<PageDisplay>();
}

}  // namespace host
