#include "platform/window/sdl_window.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/pc.h"
#include "platform/picture/png_writer.h"
#include "platform/window/key_map.h"

namespace pc::window {

struct SdlWindow::Sdl {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  // The PC's screen at its own size, and the same scaled up by whole numbers with nearest
  // neighbours, which the renderer then scales smoothly into the window.
  SDL_Texture* screen = nullptr;
  int screenWidth = 0, screenHeight = 0;
  SDL_Texture* scaled = nullptr;
  int scaledWidth = 0, scaledHeight = 0;
  bool targets = false;
  int maxTexture = 4096;
  bool videoStarted = false;

  ~Sdl() {
    if (scaled != nullptr) SDL_DestroyTexture(scaled);
    if (screen != nullptr) SDL_DestroyTexture(screen);
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    if (window != nullptr) SDL_DestroyWindow(window);
    if (videoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
};

namespace {

// The PC's screen shows 320 x 200 (and 720 x 400) pixels on a 4:3 tube.
constexpr int kAspectWidth = 4;
constexpr int kAspectHeight = 3;

std::string SdlReason() {
  const char* reason = SDL_GetError();
  return reason != nullptr && *reason != '\0' ? reason : "unknown reason";
}

// The largest 4:3 rectangle centred in an output of width x height.
SDL_Rect FourByThree(int width, int height) {
  SDL_Rect r;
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

// Whether SDL chose its OpenGL renderer on a rasterizer that runs on the CPU (Mesa's llvmpipe
// under Xvfb or without a GPU driver). There the two scaling passes, the present and its
// read-back cost 30-50 % of a core at the tick rate; SDL's software renderer draws the same
// picture for a fraction of that. A renderer the user asked for (SDL_RENDER_DRIVER) is kept.
bool OnSoftwareOpenGl(SDL_Renderer* renderer) {
  const char* asked = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  if (asked != nullptr && *asked != '\0') return false;
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0 || info.name == nullptr ||
      std::strncmp(info.name, "opengl", 6) != 0) {
    return false;
  }
  using GetString = const unsigned char*(SDLCALL*)(unsigned int name);
  const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (getString == nullptr) return false;
  const auto* name = reinterpret_cast<const char*>(getString(GL_RENDERER));
  if (name == nullptr) return false;
  for (const char* software : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"}) {
    if (std::strstr(name, software) != nullptr) return true;
  }
  return false;
}

// The index of the render driver of the given name, -1 (any) when there is none.
int RenderDriverIndex(const char* name) {
  for (int i = 0; i < SDL_GetNumRenderDrivers(); ++i) {
    SDL_RendererInfo info;
    if (SDL_GetRenderDriverInfo(i, &info) == 0 && std::strcmp(info.name, name) == 0) return i;
  }
  return -1;
}

}  // namespace

SdlWindow::SdlWindow(const WindowOptions& options)
    : options_(options),
      sdl_(std::make_unique<Sdl>()),
      graphics_(kGraphicsMemorySize),
      dac_(256 * 3),
      text_(static_cast<size_t>(picture::kTextColumns * picture::kTextRows), 0x0720),
      held_(SDL_NUM_SCANCODES),
      swallowed_(SDL_NUM_SCANCODES) {}

SdlWindow::~SdlWindow() = default;

// Starts SDL's video. With no display SDL falls back to a window that nobody sees; the program
// would then wait for a key that no one can type. Such a driver is taken only when asked for by
// name.
bool SdlWindow::StartVideo(Sdl& sdl, std::string& error) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = SdlReason();
    return false;
  }
  sdl.videoStarted = true;
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  if (driver != nullptr &&
      (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0) &&
      (asked == nullptr || SDL_strcasecmp(asked, driver) != 0)) {
    error =
        "no display to show a window on (SDL found only its " + std::string(driver) + " driver)";
    return false;
  }
  return true;
}

bool SdlWindow::CreateWindow(Sdl& sdl, const WindowOptions& options, std::string& error) {
  sdl.window =
      SDL_CreateWindow("cartoon", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.width,
                       options.height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (sdl.window == nullptr) {
    error = SdlReason();
    return false;
  }
  SDL_SetWindowMinimumSize(sdl.window, kScreenWidth, kScreenWidth * kAspectHeight / kAspectWidth);
  return true;
}

// SDL's choice of renderer, but its software renderer where OpenGL runs on the CPU; any renderer
// at all when none can draw into textures.
bool SdlWindow::CreateRenderer(Sdl& sdl, std::string& error) {
  sdl.renderer = SDL_CreateRenderer(sdl.window, -1, SDL_RENDERER_TARGETTEXTURE);
  if (sdl.renderer != nullptr && OnSoftwareOpenGl(sdl.renderer)) {
    SDL_DestroyRenderer(sdl.renderer);
    // The software renderer presents through the window's own memory (shared with the X
    // server), not through a texture of the same rasterizer.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    sdl.renderer =
        SDL_CreateRenderer(sdl.window, RenderDriverIndex("software"), SDL_RENDERER_TARGETTEXTURE);
  }
  if (sdl.renderer == nullptr) sdl.renderer = SDL_CreateRenderer(sdl.window, -1, 0);
  if (sdl.renderer == nullptr) {
    error = SdlReason();
    return false;
  }
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(sdl.renderer, &info) == 0) {
    sdl.targets = (info.flags & SDL_RENDERER_TARGETTEXTURE) != 0;
    if (info.max_texture_width > 0) {
      sdl.maxTexture = std::min(info.max_texture_width, info.max_texture_height);
    }
  }
  return true;
}

// Milliseconds of one refresh of the window's display; the given value when it is not known.
int SdlWindow::RefreshMilliseconds(const Sdl& sdl, int unknown) {
  SDL_DisplayMode mode;
  const int display = SDL_GetWindowDisplayIndex(sdl.window);
  if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0) {
    return std::max(1, 1000 / mode.refresh_rate);
  }
  return unknown;
}

std::unique_ptr<SdlWindow> SdlWindow::Open(const WindowOptions& options, std::string& error) {
  std::unique_ptr<SdlWindow> self(new SdlWindow(options));
  Sdl& sdl = *self->sdl_;
  if (!StartVideo(sdl, error) || !CreateWindow(sdl, options, error) ||
      !CreateRenderer(sdl, error)) {
    return nullptr;
  }
  self->refreshMs_ = RefreshMilliseconds(sdl, self->refreshMs_);
  // Keys are read as physical keys; text input would only add events nobody takes.
  SDL_StopTextInput();
  self->dirty_ = true;
  self->RefreshIfDue();
  return self;
}

int64_t SdlWindow::Milliseconds() const {
  return static_cast<int64_t>(SDL_GetTicks64());
}

namespace {

// Copies from into to; returns whether anything changed.
template <typename T>
bool CopyChanged(const T* from, std::vector<T>& to) {
  if (from == nullptr || std::memcmp(to.data(), from, to.size() * sizeof(T)) == 0) return false;
  std::memcpy(to.data(), from, to.size() * sizeof(T));
  return true;
}

}  // namespace

void SdlWindow::Show(const ScreenState& screen) {
  // The PC shows its screen at every wait, most often unchanged: only a change is drawn.
  bool changed = screen.mode != mode_;
  mode_ = screen.mode;
  if (mode_ == kGraphicsMode) {
    changed |= CopyChanged(screen.graphics, graphics_);
    changed |= CopyChanged(screen.dac, dac_);
  } else {
    changed |= CopyChanged(screen.text, text_);
    changed |= screen.cursorRow != cursorRow_ || screen.cursorColumn != cursorColumn_;
    cursorRow_ = screen.cursorRow;
    cursorColumn_ = screen.cursorColumn;
  }
  dirty_ = dirty_ || changed;
  RefreshIfDue();
}

void SdlWindow::Draw() {
  Sdl& sdl = *sdl_;
  const ScreenState screen{mode_,        graphics_.data(), dac_.data(),
                           text_.data(), cursorRow_,       cursorColumn_};
  picture::PaintScreen(screen, options_.glyph, shownBlink_, painted_);
  const int width = picture::PaintedWidth(mode_), height = picture::PaintedHeight(mode_);
  if (sdl.screen == nullptr || sdl.screenWidth != width || sdl.screenHeight != height) {
    if (sdl.screen != nullptr) SDL_DestroyTexture(sdl.screen);
    sdl.screen = SDL_CreateTexture(sdl.renderer, SDL_PIXELFORMAT_ARGB8888,
                                   SDL_TEXTUREACCESS_STREAMING, width, height);
    if (sdl.screen == nullptr) return;
    SDL_SetTextureScaleMode(sdl.screen, SDL_ScaleModeNearest);
    sdl.screenWidth = width;
    sdl.screenHeight = height;
  }
  SDL_UpdateTexture(sdl.screen, nullptr, painted_.data(), width * 4);

  int outputWidth = 0, outputHeight = 0;
  SDL_GetRendererOutputSize(sdl.renderer, &outputWidth, &outputHeight);
  const SDL_Rect target = FourByThree(outputWidth, outputHeight);
  // Whole-number factors that reach at least the window's rectangle, so the smooth step only
  // shrinks a little and the pixels stay crisp.
  const int across = std::max(1, (target.w + width - 1) / width);
  const int down = std::max(1, (target.h + height - 1) / height);
  const int scaledWidth = std::min(width * across, sdl.maxTexture);
  const int scaledHeight = std::min(height * down, sdl.maxTexture);
  if (sdl.targets && (sdl.scaled == nullptr || sdl.scaledWidth != scaledWidth ||
                      sdl.scaledHeight != scaledHeight)) {
    if (sdl.scaled != nullptr) SDL_DestroyTexture(sdl.scaled);
    sdl.scaled = SDL_CreateTexture(sdl.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                   scaledWidth, scaledHeight);
    sdl.scaledWidth = scaledWidth;
    sdl.scaledHeight = scaledHeight;
    if (sdl.scaled != nullptr) SDL_SetTextureScaleMode(sdl.scaled, SDL_ScaleModeLinear);
  }
  SDL_SetRenderDrawColor(sdl.renderer, 0, 0, 0, 255);
  if (sdl.targets && sdl.scaled != nullptr && SDL_SetRenderTarget(sdl.renderer, sdl.scaled) == 0) {
    SDL_RenderCopy(sdl.renderer, sdl.screen, nullptr, nullptr);
    SDL_SetRenderTarget(sdl.renderer, nullptr);
    SDL_RenderClear(sdl.renderer);
    SDL_RenderCopy(sdl.renderer, sdl.scaled, nullptr, &target);
  } else {
    SDL_RenderClear(sdl.renderer);
    SDL_RenderCopy(sdl.renderer, sdl.screen, nullptr, &target);
  }
}

void SdlWindow::RefreshIfDue() {
  const int64_t now = Milliseconds();
  const picture::BlinkPhase blink = picture::BlinkPhaseAt(now);
  const bool blinked = mode_ != kGraphicsMode && (blink.cursorOn != shownBlink_.cursorOn ||
                                                  blink.charactersOn != shownBlink_.charactersOn);
  if (!dirty_ && !blinked) return;
  if (now - lastPresent_ < refreshMs_) return;
  shownBlink_ = blink;
  Draw();
  SDL_RenderPresent(sdl_->renderer);
  lastPresent_ = now;
  dirty_ = false;
}

void SdlWindow::Sleep(int timeoutMs) {
  const int64_t deadline = Milliseconds() + std::max(0, timeoutMs);
  for (;;) {
    RefreshIfDue();
    const int64_t now = Milliseconds();
    int64_t wait = deadline - now;
    if (wait <= 0) return;
    // Wake for the next refresh that is owed, and for the cursor's next blink.
    if (dirty_) wait = std::min(wait, std::max<int64_t>(1, lastPresent_ + refreshMs_ - now));
    if (mode_ != kGraphicsMode)
      wait = std::min<int64_t>(wait, picture::MillisecondsToNextBlink(now));
    if (SDL_WaitEventTimeout(nullptr, static_cast<int>(wait)) != 0) return;
  }
}

bool SdlWindow::Poll(const std::function<void(uint16_t key)>& pushKey) {
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) {
    switch (event.type) {
      case SDL_QUIT:
        closed_ = true;
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
          closed_ = true;
        } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
          // The key-up events of keys held now go to another window: let them go here.
          std::fill(held_.begin(), held_.end(), false);
          std::fill(swallowed_.begin(), swallowed_.end(), false);
        } else {
          dirty_ = true;  // resized, exposed or restored: draw again
        }
        break;
      case SDL_KEYDOWN:
        HandleKeyDown(event.key.keysym.scancode, event.key.repeat != 0, event.key.keysym.mod,
                      pushKey);
        break;
      case SDL_KEYUP:
        if (event.key.keysym.scancode < SDL_NUM_SCANCODES) {
          held_[event.key.keysym.scancode] = false;
          swallowed_[event.key.keysym.scancode] = false;
        }
        break;
      default:
        break;
    }
  }
  RefreshIfDue();
  return !closed_;
}

void SdlWindow::HandleKeyDown(int scancode, bool repeat, uint16_t mod,
                              const std::function<void(uint16_t key)>& pushKey) {
  if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return;
  const auto index = static_cast<size_t>(scancode);
  held_[index] = true;
  // A key the window took stays the window's until it is let go, repeats included.
  if (swallowed_[index]) return;
  const bool alt = held_[SDL_SCANCODE_LALT] || held_[SDL_SCANCODE_RALT];
  const bool enter = scancode == SDL_SCANCODE_RETURN || scancode == SDL_SCANCODE_KP_ENTER;
  if ((enter && alt) || scancode == SDL_SCANCODE_F11) {
    swallowed_[index] = true;
    if (!repeat) {
      SDL_SetWindowFullscreen(sdl_->window, Fullscreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
      dirty_ = true;
    }
    return;
  }
  if (scancode == SDL_SCANCODE_F12) {
    swallowed_[index] = true;
    if (!repeat) SaveScreenshot();
    return;
  }
  Modifiers modifiers;
  modifiers.shift = held_[SDL_SCANCODE_LSHIFT] || held_[SDL_SCANCODE_RSHIFT];
  modifiers.ctrl = held_[SDL_SCANCODE_LCTRL] || held_[SDL_SCANCODE_RCTRL];
  modifiers.alt = alt;
  modifiers.capsLock = (mod & KMOD_CAPS) != 0;
  modifiers.numLock = (mod & KMOD_NUM) != 0;
  const uint16_t code = BiosKeyCode(static_cast<SDL_Scancode>(scancode), modifiers);
  if (code != 0) pushKey(code);
}

bool SdlWindow::Fullscreen() const {
  return (SDL_GetWindowFlags(sdl_->window) &
          (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) != 0;
}

uint32_t SdlWindow::WindowId() const {
  return SDL_GetWindowID(sdl_->window);
}

void SdlWindow::SaveScreenshot() {
  const ScreenState screen{mode_,        graphics_.data(), dac_.data(),
                           text_.data(), cursorRow_,       cursorColumn_};
  std::vector<uint32_t> painted;
  picture::PaintScreen(screen, options_.glyph, shownBlink_, painted);
  std::vector<uint8_t> rgb;
  picture::StretchToShot(painted.data(), picture::PaintedWidth(mode_),
                         picture::PaintedHeight(mode_), rgb);
  // The first free name of cartoon-0001.png to cartoon-9999.png; an existing file is never
  // replaced, even one made between the look and the write.
  for (int number = 1; number <= 9999; ++number) {
    char name[32];
    std::snprintf(name, sizeof name, "cartoon-%04d.png", number);
    const std::string path = options_.screenshotDirectory + "/" + name;
    std::error_code ignored;
    if (std::filesystem::exists(path, ignored)) continue;
    std::string error;
    if (picture::WritePng(path, picture::kShotWidth, picture::kShotHeight, rgb.data(), error,
                          true)) {
      lastScreenshot_ = path;
      std::fprintf(stderr, "Saved the screen as %s\n", path.c_str());
      return;
    }
    if (std::filesystem::exists(path, ignored)) continue;
    std::fprintf(stderr, "Cannot save the screen as %s: %s\n", path.c_str(), error.c_str());
    return;
  }
  std::fprintf(stderr, "Cannot save the screen: cartoon-0001.png to cartoon-9999.png exist\n");
}

bool SdlWindow::ReadPixels(std::vector<uint32_t>& argb, int& width, int& height) {
  Draw();
  if (SDL_GetRendererOutputSize(sdl_->renderer, &width, &height) != 0) return false;
  argb.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  return SDL_RenderReadPixels(sdl_->renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, argb.data(),
                              width * 4) == 0;
}

}  // namespace pc::window
