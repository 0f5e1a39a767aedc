#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/window/sdl_window.h"
#include "testsupport/picture_reader.h"
#include "testsupport/process.h"

namespace {

using host::window::SdlWindow;
using testsupport::TempDir;

// A font of two 8 x 16 glyphs: 'A' lights the top half of its cell, 0xDB the whole cell.
const vga::Glyph16& FakeGlyph(uint8_t code) {
  static const vga::Glyph16 kTopHalf = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  static const vga::Glyph16 kFull = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                     0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  static const vga::Glyph16 kBlank = {};
  return code == 'A' ? kTopHalf : code == 0xDB ? kFull : kBlank;
}

struct GraphicsScreen {
  std::vector<uint8_t> pixels = std::vector<uint8_t>(64000, 0);
  std::vector<uint8_t> dac = std::vector<uint8_t>(768, 0);
  void Fill(int left, int top, int width, int height, uint8_t color) {
    for (int y = top; y < top + height; ++y) {
      std::memset(pixels.data() + y * 320 + left, color, static_cast<size_t>(width));
    }
  }
  host::ScreenState State() const { return {0x13, pixels.data(), dac.data(), nullptr, 0, 0}; }
};

class WindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // No display is needed: SDL draws into memory.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
    // The software renderer draws into the window's own memory, not through a GL texture.
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
  }

  void SetUp() override { OpenAt(640, 480); }

  void OpenAt(int width, int height) {
    window_.reset();
    host::window::WindowOptions options;
    options.glyph = FakeGlyph;
    options.screenshotDirectory = dir_.path();
    options.width = width;
    options.height = height;
    std::string error;
    window_ = SdlWindow::Open(options, error);
    ASSERT_NE(window_, nullptr) << error;
  }

  // The window's pixels as 0xRRGGBB.
  struct Pixels {
    int width = 0, height = 0;
    std::vector<uint32_t> argb;
    uint32_t At(int x, int y) const { return argb[static_cast<size_t>(y * width + x)] & 0xFFFFFFu; }
  };
  Pixels Read() {
    Pixels p;
    EXPECT_TRUE(window_->ReadPixels(p.argb, p.width, p.height)) << SDL_GetError();
    return p;
  }

  void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }
  void Key(Uint32 type, SDL_Scancode key, Uint16 mod = KMOD_NONE, bool repeat = false) {
    SDL_Event event{};
    event.type = type;
    event.key.windowID = window_->WindowId();
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat ? 1 : 0;
    event.key.keysym.scancode = key;
    event.key.keysym.sym = SDL_GetKeyFromScancode(key);
    event.key.keysym.mod = mod;
    Push(event);
  }
  void Press(SDL_Scancode key, Uint16 mod = KMOD_NONE) {
    Key(SDL_KEYDOWN, key, mod);
    Key(SDL_KEYUP, key, mod);
  }
  void WindowEvent(SDL_WindowEventID id) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = window_->WindowId();
    event.window.event = static_cast<Uint8>(id);
    Push(event);
  }
  std::vector<uint16_t> PollKeys(bool* open = nullptr) {
    std::vector<uint16_t> keys;
    const bool stillOpen = window_->Poll([&keys](uint16_t key) { keys.push_back(key); });
    if (open != nullptr) *open = stillOpen;
    return keys;
  }

  TempDir dir_;
  std::unique_ptr<SdlWindow> window_;
};

// The drawing tests run on both ways of drawing: into the window's own memory (where no GPU draws)
// and through an OpenGL renderer (here the CPU's rasterizer, as a GPU's would).
class WindowDrawingTest : public WindowTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    setenv("SDL_RENDER_DRIVER", GetParam(), 1);
    WindowTest::SetUp();
  }
  void TearDown() override {
    window_.reset();
    setenv("SDL_RENDER_DRIVER", "software", 1);
  }
};

// Mesa's GL driver, unloaded at exit, leaves allocations that LeakSanitizer cannot attribute to
// anything: the sanitizer build draws in the window's memory only.
#if defined(__SANITIZE_ADDRESS__)
#define CARTOON_WITH_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CARTOON_WITH_SANITIZER 1
#endif
#endif
#ifdef CARTOON_WITH_SANITIZER
INSTANTIATE_TEST_SUITE_P(DrawnBy, WindowDrawingTest, ::testing::Values("software"));
#else
INSTANTIATE_TEST_SUITE_P(DrawnBy, WindowDrawingTest, ::testing::Values("software", "opengl"));
#endif

TEST_F(WindowTest, OpensOneWindowTitledCartoon) {
  SDL_Window* window = SDL_GetWindowFromID(window_->WindowId());
  ASSERT_NE(window, nullptr);
  EXPECT_STREQ(SDL_GetWindowTitle(window), "cartoon");
  EXPECT_NE(SDL_GetWindowFlags(window) & SDL_WINDOW_RESIZABLE, 0u);
}

TEST_P(WindowDrawingTest, ShowsModeThirteenThroughTheDacStretchedToFourByThree) {
  GraphicsScreen screen;
  screen.dac[3 * 1 + 0] = 63;  // colour 1: red 255
  screen.dac[3 * 2 + 1] = 32;  // colour 2: green 130
  screen.dac[3 * 2 + 2] = 1;   //           blue 4
  screen.Fill(0, 0, 160, 200, 1);
  screen.Fill(160, 100, 160, 100, 2);
  window_->Show(screen.State());

  // 320 x 200 fill 640 x 480: a PC pixel is 2 window pixels wide and 2.4 high.
  Pixels p = Read();
  ASSERT_EQ(p.width, 640);
  ASSERT_EQ(p.height, 480);
  EXPECT_EQ(p.At(10, 10), 0xFF0000u);
  EXPECT_EQ(p.At(317, 470), 0xFF0000u);  // left of x = 160
  EXPECT_EQ(p.At(322, 470), 0x008204u);  // right of it, below y = 100
  EXPECT_EQ(p.At(322, 237), 0x000000u);  // above y = 100
  EXPECT_EQ(p.At(322, 243), 0x008204u);
  EXPECT_EQ(p.At(639, 479), 0x008204u);

  // A palette upload alone changes what is on screen.
  screen.dac[3 * 1 + 2] = 63;
  window_->Show(screen.State());
  EXPECT_EQ(Read().At(10, 10), 0xFF00FFu);
}

TEST_F(WindowTest, KeepsTheScreenFourByThreeAndCentredInAWiderOrTallerWindow) {
  GraphicsScreen screen;
  screen.dac[3 * 1 + 0] = 63;
  screen.Fill(0, 0, 320, 200, 1);
  window_->Show(screen.State());
  SDL_Window* window = SDL_GetWindowFromID(window_->WindowId());

  SDL_SetWindowSize(window, 1000, 480);  // a 640 x 480 picture between bars of 180
  PollKeys();                            // the window learns its size from its events
  Pixels wide = Read();
  ASSERT_EQ(wide.width, 1000);
  EXPECT_EQ(wide.At(178, 240), 0x000000u);
  EXPECT_EQ(wide.At(182, 240), 0xFF0000u);
  EXPECT_EQ(wide.At(817, 240), 0xFF0000u);
  EXPECT_EQ(wide.At(821, 240), 0x000000u);

  SDL_SetWindowSize(window, 400, 700);  // a 400 x 300 picture between bars of 200
  PollKeys();
  Pixels tall = Read();
  ASSERT_EQ(tall.height, 700);
  EXPECT_EQ(tall.At(200, 198), 0x000000u);
  EXPECT_EQ(tall.At(200, 202), 0xFF0000u);
  EXPECT_EQ(tall.At(200, 497), 0xFF0000u);
  EXPECT_EQ(tall.At(200, 501), 0x000000u);
}

// Only what changed is drawn again; the window must then show what a whole redraw would, at
// every size (whole-number factors, fractions, a picture narrower than the text screen) and in
// both modes.
// Only the bars beside the picture are cleared: the picture covers the rest.
TEST_P(WindowDrawingTest, DrawsThePictureBetweenBlackBarsInAWindowOpenedWiderOrTaller) {
  struct Case {
    int width, height;
    SDL_Rect picture;  // where the 4:3 picture lies
  };
  const Case cases[] = {{1000, 480, {180, 0, 640, 480}}, {400, 700, {0, 200, 400, 300}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    OpenAt(c.width, c.height);
    GraphicsScreen screen;
    screen.dac[3 * 1 + 0] = 63;
    screen.Fill(0, 0, 320, 200, 1);
    window_->Show(screen.State());
    const Pixels p = Read();
    ASSERT_EQ(p.width, c.width);
    ASSERT_EQ(p.height, c.height);
    const SDL_Rect& r = c.picture;
    // Two pixels in from each edge of the picture, and two out.
    for (const SDL_Point inside :
         {SDL_Point{r.x + 2, r.y + 2}, SDL_Point{r.x + r.w - 3, r.y + r.h - 3}}) {
      EXPECT_EQ(p.At(inside.x, inside.y), 0xFF0000u) << inside.x << ", " << inside.y;
    }
    const SDL_Point outside[] = {{r.x - 2, r.y + 2},
                                 {r.x + r.w + 1, r.y + r.h - 3},
                                 {r.x + 2, r.y - 2},
                                 {r.x + r.w - 3, r.y + r.h + 1}};
    for (const SDL_Point at : outside) {
      if (at.x < 0 || at.y < 0 || at.x >= c.width || at.y >= c.height) continue;
      EXPECT_EQ(p.At(at.x, at.y), 0x000000u) << at.x << ", " << at.y;
    }
  }
}

TEST_F(WindowTest, DrawsOnlyTheChangeYetShowsWhatAWholeRedrawShows) {
  struct Case {
    int width, height;
    bool text;
  };
  const Case cases[] = {{640, 480, false}, {961, 721, false}, {1000, 480, false}, {400, 700, false},
                        {640, 480, true},  {400, 700, true},  {350, 700, true}};
  SDL_Window* window = SDL_GetWindowFromID(window_->WindowId());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) +
                 (c.text ? ", text" : ", graphics"));
    SDL_SetWindowSize(window, c.width, c.height);
    PollKeys();
    GraphicsScreen screen;
    std::vector<uint16_t> text(80 * 25, 0x0720);
    for (int i = 0; i < 256; ++i)
      screen.dac[static_cast<size_t>(3 * i)] = static_cast<uint8_t>(i / 4);
    for (int i = 0; i < 64000; ++i)
      screen.pixels[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7 / 3);
    for (int i = 0; i < 80 * 25; ++i)
      text[static_cast<size_t>(i)] = static_cast<uint16_t>(0x1700 | ('A' + i % 2 * 0x9A));
    const host::ScreenState before =
        c.text ? host::ScreenState{0x03, nullptr, nullptr, text.data(), 24, 79} : screen.State();
    window_->Show(before);
    const Pixels first = Read();

    // A block in the middle and single pixels at the four edges change.
    screen.Fill(100, 60, 37, 21, 250);
    for (const int at : {0, 319, 199 * 320, 63999}) screen.pixels[static_cast<size_t>(at)] = 251;
    text[10 * 80 + 30] = 0x4EDB;
    text[0] = 0x2ADB;
    text[24 * 80 + 79] = 0x5CDB;
    const host::ScreenState after =
        c.text ? host::ScreenState{0x03, nullptr, nullptr, text.data(), 24, 79} : screen.State();
    window_->Show(after);
    const Pixels changed = Read();
    EXPECT_NE(changed.argb, first.argb);

    WindowEvent(SDL_WINDOWEVENT_EXPOSED);  // the window must be drawn whole again
    PollKeys();
    const Pixels whole = Read();
    ASSERT_EQ(changed.argb.size(), whole.argb.size());
    size_t differing = 0;
    for (size_t i = 0; i < whole.argb.size(); ++i)
      differing += (changed.argb[i] & 0xFFFFFFu) != (whole.argb[i] & 0xFFFFFFu);
    EXPECT_EQ(differing, 0u);
  }
}

TEST_F(WindowTest, DrawsAScreenOfAnotherModeAtOnceThoughTheLastWasDrawnJustBefore) {
  std::vector<uint16_t> text(80 * 25, 0x0720);
  text[0] = 0x0741;  // unlike the blank screen, so that it is drawn
  window_->Show(host::ScreenState{0x03, nullptr, nullptr, text.data(), 0, 1});
  GraphicsScreen screen;
  screen.dac[3] = 63;  // colour 1: red
  screen.Fill(0, 0, 320, 200, 1);
  // Within a refresh of the text screen, yet the window's own memory holds the new mode at once,
  // with no wait or redraw from here.
  window_->Show(screen.State());
  SDL_Surface* frame = SDL_GetWindowSurface(SDL_GetWindowFromID(window_->WindowId()));
  ASSERT_NE(frame, nullptr) << SDL_GetError();
  ASSERT_EQ(frame->format->BytesPerPixel, 4);
  const auto* row = static_cast<const uint8_t*>(frame->pixels) + frame->h / 2 * frame->pitch;
  uint32_t middle = 0;
  std::memcpy(&middle, row + frame->w / 2 * 4, sizeof middle);
  Uint8 r = 0, g = 0, b = 0;
  SDL_GetRGB(middle, frame->format, &r, &g, &b);
  EXPECT_EQ(r, 255);
  EXPECT_EQ(g, 0);
  EXPECT_EQ(b, 0);
}

TEST_P(WindowDrawingTest, ShowsTheTextScreenInTheAttributesCgaColours) {
  std::vector<uint16_t> text(80 * 25, 0x0720);
  text[0] = 0x1E00 | 'A';       // yellow on blue
  text[24 * 80 + 79] = 0x04DB;  // a red block in the last cell
  const host::ScreenState state{0x03, nullptr, nullptr, text.data(), 12, 40};
  window_->Show(state);

  // 720 x 400 text dots fill 640 x 480: a cell of 9 x 16 dots is 8 x 19.2 window pixels, its
  // glyph the first 7.1 of them; the block's ninth column repeats its eighth.
  Pixels p = Read();
  EXPECT_EQ(p.At(4, 4), 0xFFFF55u);   // the lit top half of 'A'
  EXPECT_EQ(p.At(4, 15), 0x0000AAu);  // its background below
  EXPECT_EQ(p.At(10, 4), 0x000000u);  // the next cell: black
  EXPECT_EQ(p.At(636, 470), 0xAA0000u);
  EXPECT_EQ(p.At(639, 470), 0xAA0000u);
}

TEST_F(WindowTest, KeysArriveAsBiosCodesOfTheUsLayout) {
  struct Case {
    SDL_Scancode key;
    std::vector<SDL_Scancode> held;
    Uint16 mod;
    uint16_t code;
  };
  const Case cases[] = {
      {SDL_SCANCODE_A, {}, KMOD_NONE, 0x1E61},
      {SDL_SCANCODE_A, {SDL_SCANCODE_LSHIFT}, KMOD_LSHIFT, 0x1E41},
      {SDL_SCANCODE_A, {}, KMOD_CAPS, 0x1E41},
      {SDL_SCANCODE_A, {SDL_SCANCODE_RSHIFT}, KMOD_RSHIFT | KMOD_CAPS, 0x1E61},
      {SDL_SCANCODE_Z, {}, KMOD_NONE, 0x2C7A},
      {SDL_SCANCODE_1, {SDL_SCANCODE_LSHIFT}, KMOD_LSHIFT, 0x0221},
      {SDL_SCANCODE_0, {}, KMOD_NONE, 0x0B30},
      {SDL_SCANCODE_COMMA, {}, KMOD_NONE, 0x332C},
      {SDL_SCANCODE_SLASH, {SDL_SCANCODE_LSHIFT}, KMOD_LSHIFT, 0x353F},
      {SDL_SCANCODE_RETURN, {}, KMOD_NONE, 0x1C0D},
      {SDL_SCANCODE_KP_ENTER, {}, KMOD_NONE, 0x1C0D},
      {SDL_SCANCODE_BACKSPACE, {}, KMOD_NONE, 0x0E08},
      {SDL_SCANCODE_ESCAPE, {}, KMOD_NONE, 0x011B},
      {SDL_SCANCODE_SPACE, {}, KMOD_NONE, 0x3920},
      {SDL_SCANCODE_UP, {}, KMOD_NONE, 0x4800},
      {SDL_SCANCODE_DELETE, {}, KMOD_NONE, 0x5300},
      {SDL_SCANCODE_F1, {}, KMOD_NONE, 0x3B00},
      {SDL_SCANCODE_F10, {}, KMOD_NONE, 0x4400},
      {SDL_SCANCODE_TAB, {}, KMOD_NONE, 0x0F00},
      {SDL_SCANCODE_KP_7, {}, KMOD_NUM, 0x4737},
      {SDL_SCANCODE_KP_7, {}, KMOD_NONE, 0x4700},
      {SDL_SCANCODE_C, {SDL_SCANCODE_LCTRL}, KMOD_LCTRL, 0x2E00},
      {SDL_SCANCODE_X, {SDL_SCANCODE_LALT}, KMOD_LALT, 0x2D00},
  };
  for (const Case& c : cases) {
    for (SDL_Scancode held : c.held) Key(SDL_KEYDOWN, held, c.mod);
    Press(c.key, c.mod);
    for (SDL_Scancode held : c.held) Key(SDL_KEYUP, held, KMOD_NONE);
    EXPECT_EQ(PollKeys(), std::vector<uint16_t>{c.code}) << SDL_GetScancodeName(c.key);
  }
}

TEST_F(WindowTest, ModifiersAloneAndKeyReleasesDeliverNothing) {
  for (SDL_Scancode key : {SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RCTRL, SDL_SCANCODE_LALT,
                           SDL_SCANCODE_CAPSLOCK, SDL_SCANCODE_LGUI}) {
    Press(key);
  }
  EXPECT_TRUE(PollKeys().empty());
}

TEST_F(WindowTest, AHeldKeyRepeatsAsTheKeyboardDoes) {
  Key(SDL_KEYDOWN, SDL_SCANCODE_B);
  Key(SDL_KEYDOWN, SDL_SCANCODE_B, KMOD_NONE, /*repeat=*/true);
  Key(SDL_KEYUP, SDL_SCANCODE_B);
  EXPECT_EQ(PollKeys(), (std::vector<uint16_t>{0x3062, 0x3062}));
}

TEST_F(WindowTest, FullScreenAndScreenshotKeysNeverReachTheProgram) {
  Press(SDL_SCANCODE_F11);
  EXPECT_TRUE(PollKeys().empty());
  EXPECT_TRUE(window_->Fullscreen());
  Key(SDL_KEYDOWN, SDL_SCANCODE_LALT, KMOD_LALT);
  Press(SDL_SCANCODE_RETURN, KMOD_LALT);
  Key(SDL_KEYUP, SDL_SCANCODE_LALT);
  EXPECT_TRUE(PollKeys().empty());
  EXPECT_FALSE(window_->Fullscreen());

  // Enter held from Alt+Enter stays the window's after Alt goes, repeats included.
  Key(SDL_KEYDOWN, SDL_SCANCODE_LALT, KMOD_LALT);
  Key(SDL_KEYDOWN, SDL_SCANCODE_RETURN, KMOD_LALT);
  Key(SDL_KEYUP, SDL_SCANCODE_LALT);
  Key(SDL_KEYDOWN, SDL_SCANCODE_RETURN, KMOD_NONE, /*repeat=*/true);
  Key(SDL_KEYUP, SDL_SCANCODE_RETURN);
  EXPECT_TRUE(PollKeys().empty());

  ::testing::internal::CaptureStderr();
  Key(SDL_KEYDOWN, SDL_SCANCODE_F12);
  Key(SDL_KEYDOWN, SDL_SCANCODE_F12, KMOD_NONE, /*repeat=*/true);  // one shot per press
  Key(SDL_KEYUP, SDL_SCANCODE_F12);
  EXPECT_TRUE(PollKeys().empty());
  ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(testsupport::FileExists(dir_ / "cartoon-0001.png"));
  EXPECT_FALSE(testsupport::FileExists(dir_ / "cartoon-0002.png"));
}

TEST_F(WindowTest, ScreenshotsAreFourByThreePngsWithPixelsOfFiveBySixUnderNewNames) {
  GraphicsScreen screen;
  screen.dac[3 * 9 + 2] = 63;
  screen.pixels[20 * 320 + 10] = 9;  // one blue pixel at (10, 20)
  window_->Show(screen.State());
  testsupport::WriteFile(dir_ / "cartoon-0001.png", std::string("not ours"));

  ::testing::internal::CaptureStderr();
  Press(SDL_SCANCODE_F12);
  PollKeys();
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("cartoon-0002.png"), std::string::npos) << said;
  const auto kept = testsupport::ReadFile(dir_ / "cartoon-0001.png");
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "not ours");

  testsupport::RgbPicture shot;
  ASSERT_TRUE(testsupport::ReadPng(dir_ / "cartoon-0002.png", shot));
  ASSERT_EQ(shot.width, 1600);
  ASSERT_EQ(shot.height, 1200);
  for (int y = 118; y < 128; ++y) {
    for (int x = 48; x < 57; ++x) {
      const bool inside = x >= 50 && x < 55 && y >= 120 && y < 126;
      EXPECT_EQ(shot.At(x, y), inside ? 0x0000FFu : 0u) << x << ", " << y;
    }
  }
}

// The time controls are the window's own keys: Pause and Ctrl+P always, the arrows and Home
// while paused; paused, no key reaches the program, and the title tells the moment.
TEST_F(WindowTest, TheTimeControlsKeysAreTheWindowsAndPausedTheTitleTellsTheMoment) {
  using Kind = host::TimeRequest::Kind;
  auto requests = [this] {
    std::vector<std::pair<Kind, int64_t>> taken;
    for (const auto& r : window_->TakeTimeRequests()) taken.emplace_back(r.kind, r.amount);
    return taken;
  };
  SDL_Window* window = SDL_GetWindowFromID(window_->WindowId());
  // Playing, the arrows are the program's.
  Press(SDL_SCANCODE_RIGHT);
  EXPECT_EQ(PollKeys(), std::vector<uint16_t>{0x4D00});
  EXPECT_TRUE(requests().empty());

  Press(SDL_SCANCODE_PAUSE);
  Key(SDL_KEYDOWN, SDL_SCANCODE_PAUSE, KMOD_NONE, /*repeat=*/true);  // one toggle per press
  Key(SDL_KEYUP, SDL_SCANCODE_PAUSE);
  Press(SDL_SCANCODE_RIGHT);
  Key(SDL_KEYDOWN, SDL_SCANCODE_LEFT);
  Key(SDL_KEYDOWN, SDL_SCANCODE_LEFT, KMOD_NONE, /*repeat=*/true);  // steps repeat
  Key(SDL_KEYUP, SDL_SCANCODE_LEFT);
  Key(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT);
  Press(SDL_SCANCODE_RIGHT, KMOD_LSHIFT);
  Press(SDL_SCANCODE_LEFT, KMOD_LSHIFT);
  Key(SDL_KEYUP, SDL_SCANCODE_LSHIFT);
  Press(SDL_SCANCODE_HOME);
  Press(SDL_SCANCODE_A);  // paused: nobody's
  EXPECT_TRUE(PollKeys().empty());
  EXPECT_EQ(requests(), (std::vector<std::pair<Kind, int64_t>>{{Kind::kTogglePause, 0},
                                                               {Kind::kStepFrames, 1},
                                                               {Kind::kStepFrames, -1},
                                                               {Kind::kStepFrames, -1},
                                                               {Kind::kStepSeconds, 1},
                                                               {Kind::kStepSeconds, -1},
                                                               {Kind::kMoveTo, 0}}));
  host::Moment moment;
  moment.paused = true;
  moment.tick = 523;  // 28.73 seconds in
  window_->ShowMoment(moment);
  EXPECT_STREQ(SDL_GetWindowTitle(window), "cartoon: paused at 0:28.73 (tick 523)");
  moment.tick = 2200;
  window_->ShowMoment(moment);
  EXPECT_STREQ(SDL_GetWindowTitle(window), "cartoon: paused at 2:00.84 (tick 2200)");

  Key(SDL_KEYDOWN, SDL_SCANCODE_LCTRL, KMOD_LCTRL);
  Press(SDL_SCANCODE_P, KMOD_LCTRL);
  Key(SDL_KEYUP, SDL_SCANCODE_LCTRL);
  EXPECT_TRUE(PollKeys().empty());
  EXPECT_EQ(requests(), (std::vector<std::pair<Kind, int64_t>>{{Kind::kTogglePause, 0}}));
  moment.paused = false;
  window_->ShowMoment(moment);
  EXPECT_STREQ(SDL_GetWindowTitle(window), "cartoon");
  Press(SDL_SCANCODE_LEFT);
  EXPECT_EQ(PollKeys(), std::vector<uint16_t>{0x4B00});
}

TEST_F(WindowTest, LosingTheFocusLetsHeldKeysGo) {
  Key(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT);
  Key(SDL_KEYDOWN, SDL_SCANCODE_LALT, KMOD_LSHIFT | KMOD_LALT);
  WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);  // their key-ups go to another window
  WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
  Press(SDL_SCANCODE_A);
  Press(SDL_SCANCODE_RETURN);  // Enter for the program, not Alt+Enter
  EXPECT_EQ(PollKeys(), (std::vector<uint16_t>{0x1E61, 0x1C0D}));
  EXPECT_FALSE(window_->Fullscreen());
}

TEST_F(WindowTest, ClosingTheWindowMakesPollReturnFalse) {
  bool open = false;
  PollKeys(&open);
  EXPECT_TRUE(open);
  WindowEvent(SDL_WINDOWEVENT_CLOSE);
  PollKeys(&open);
  EXPECT_FALSE(open);
  PollKeys(&open);
  EXPECT_FALSE(open);  // closed for good
}

TEST_F(WindowTest, TheQuitEventMakesPollReturnFalse) {
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  Push(quit);
  bool open = true;
  PollKeys(&open);
  EXPECT_FALSE(open);
}

}  // namespace

namespace {

// Without a display SDL falls back to an invisible window; the program must not wait in it for
// keys that nobody can type, unless that driver was asked for by name.
TEST(WindowOpening, RefusesAnInvisibleWindowThatWasNotAskedFor) {
  EXPECT_EXIT(
      {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("SDL_VIDEODRIVER");
        std::string error;
        const auto window = SdlWindow::Open(host::window::WindowOptions{}, error);
        std::fprintf(stderr, "%s", error.c_str());
        std::exit(window == nullptr ? 3 : 4);
      },
      ::testing::ExitedWithCode(3), "no display to show a window on");
}

}  // namespace
