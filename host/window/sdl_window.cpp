#include "host/window/sdl_window.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/output.h"
#include "host/window/window_icon.h"
#include "window_host.h"

namespace host::window {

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

  // Without a GPU the window's own memory is drawn into, no renderer: the screen scaled by
  // nearest neighbours straight to the window's size, only the rows that changed.
  bool direct = false;
  SDL_Surface* frame = nullptr;  // the window's memory as last drawn

  int connection = -1;  // the X connection's descriptor, -1 when not on X11
  bool lost = false;    // the connection is gone: no call may be made on it

  ~Sdl() {
    if (lost) return;  // the process ends at once; SDL would only call on the dead connection
    if (scaled != nullptr) SDL_DestroyTexture(scaled);
    if (screen != nullptr) SDL_DestroyTexture(screen);
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    if (window != nullptr) SDL_DestroyWindow(window);
    if (videoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
};

namespace {

// The one open window, for the handler of a lost display connection, which takes no context.
SdlWindow* openWindow = nullptr;

// SDL's own log lines are not the program's; what matters of them reaches our line as SDL's
// reason.
void DropSdlLog(void*, int, SDL_LogPriority, const char*) {}

std::string SdlReason() {
  const char* reason = SDL_GetError();
  return reason != nullptr && *reason != '\0' ? reason : "unknown reason";
}

SDL_Rect SdlRect(const Area& a) {
  return {a.x, a.y, a.w, a.h};
}

// Whether a surface holds pixels as 0x??RRGGBB in 32 bits, as the painted screen has them.
bool HoldsArgb(const SDL_Surface* surface) {
  const SDL_PixelFormat* f = surface->format;
  return f->BytesPerPixel == 4 && f->Rmask == 0xFF0000u && f->Gmask == 0xFF00u && f->Bmask == 0xFFu;
}

// Whether SDL chose its OpenGL renderer on a rasterizer that runs on the CPU (Mesa's llvmpipe
// under Xvfb or without a GPU driver). There the two scaling passes, the present and its
// read-back cost 30-50 % of a core at the tick rate; drawing into the window's memory costs a
// fraction of that. A renderer the user asked for (SDL_RENDER_DRIVER) is kept.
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

// The show's fox as the window's icon (_NET_WM_ICON on X11), where the build drew one. SDL copies
// the pixels; a window without an icon is no reason to fail.
void SetIcon(SDL_Window* window) {
  const IconPixels icon = WindowIcon();
  if (icon.width <= 0 || icon.height <= 0) return;
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(icon.argb), icon.width, icon.height,
                                         32, icon.width * 4, SDL_PIXELFORMAT_ARGB8888);
  if (surface == nullptr) return;
  SDL_SetWindowIcon(window, surface);
  SDL_FreeSurface(surface);
}

}  // namespace

SdlWindow::SdlWindow(const WindowOptions& options)
    : PaintedWindow(options), sdl_(std::make_unique<Sdl>()) {}

SdlWindow::~SdlWindow() {
  if (openWindow == this) openWindow = nullptr;
}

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
  SDL_SetWindowMinimumSize(sdl.window, kMinimumWidth, kMinimumHeight);
  SetIcon(sdl.window);
  return true;
}

// SDL's choice of renderer where a GPU draws; the window's own memory, drawn by us, where OpenGL
// runs on the CPU, where SDL has no renderer but its software one, or where that is asked for
// (SDL_RENDER_DRIVER=software). Where no GPU can be there at all, no renderer is tried: OpenGL
// would load its rasterizer (some 50 MB, a thread per processor) for nothing.
bool SdlWindow::CreateRenderer(Sdl& sdl, std::string& error) {
  const char* asked = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  const bool chosen = asked != nullptr && *asked != '\0';
  bool direct = chosen ? SDL_strcasecmp(asked, "software") == 0 : NoGpuForWindow(sdl.window);
  if (!direct) {
    sdl.renderer = SDL_CreateRenderer(sdl.window, -1, SDL_RENDERER_TARGETTEXTURE);
    if (sdl.renderer == nullptr) sdl.renderer = SDL_CreateRenderer(sdl.window, -1, 0);
    SDL_RendererInfo info;
    direct = sdl.renderer == nullptr || OnSoftwareOpenGl(sdl.renderer) ||
             (SDL_GetRendererInfo(sdl.renderer, &info) == 0 && info.name != nullptr &&
              std::strcmp(info.name, "software") == 0);
  }
  if (direct) {
    if (sdl.renderer != nullptr) SDL_DestroyRenderer(sdl.renderer);
    sdl.renderer = nullptr;
    // The window's memory itself (shared with the X server), not a texture of a renderer.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_GetWindowSurface(sdl.window) == nullptr) {
      error = SdlReason();
      return false;
    }
    sdl.direct = true;
    return true;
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
  // SIGINT, SIGTERM and SIGHUP are the program's: SDL would turn them into a quit event.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_LogSetOutputFunction(DropSdlLog, nullptr);
  SpareUnusedStartWork();
  {
    // Held back from the threads SDL and the GL driver start meanwhile: they reach this thread,
    // whose waits they end.
    const host::EndSignalsHeld held;
    const QuietStandardError quiet;
    if (!StartVideo(sdl, error) || !CreateWindow(sdl, options, error) ||
        !CreateRenderer(sdl, error)) {
      return nullptr;
    }
  }
  sdl.connection = WatchDisplayConnection(sdl.window, ConnectionLost);
  openWindow = self.get();
  self->refreshMs_ = RefreshMilliseconds(sdl, self->refreshMs_);
  // Keys are read as physical keys; text input would only add events nobody takes.
  SDL_StopTextInput();
  self->DrawFirstFrame();
  return self;
}

// Xlib's handler of a lost connection: the window is left as it is, with no call on the
// connection, and the process ends with one line.
void SdlWindow::ConnectionLost() {
  SdlWindow* window = openWindow;
  openWindow = nullptr;
  std::function<void(const std::string&)> displayLost;
  if (window != nullptr) {
    window->sdl_->lost = true;
    // The handler ends the process, and this window with it: it is called from a copy.
    displayLost = window->options_.displayLost;
  }
  EndForLostDisplay(displayLost);
}

bool SdlWindow::Draw() {
  return sdl_->direct ? DrawIntoWindow() : DrawWithRenderer();
}

bool SdlWindow::DrawWithRenderer() {
  Sdl& sdl = *sdl_;
  const uint8_t mode = shown_.Mode();
  const int width = picture::PaintedWidth(mode), height = picture::PaintedHeight(mode);
  if (sdl.screen == nullptr || sdl.screenWidth != width || sdl.screenHeight != height) {
    if (sdl.screen != nullptr) SDL_DestroyTexture(sdl.screen);
    sdl.screen = SDL_CreateTexture(sdl.renderer, SDL_PIXELFORMAT_ARGB8888,
                                   SDL_TEXTUREACCESS_STREAMING, width, height);
    if (sdl.screen == nullptr) return false;
    SDL_SetTextureScaleMode(sdl.screen, SDL_ScaleModeNearest);
    sdl.screenWidth = width;
    sdl.screenHeight = height;
  }
  SDL_UpdateTexture(sdl.screen, nullptr, painted_.data(), width * 4);

  int outputWidth = 0, outputHeight = 0;
  SDL_GetRendererOutputSize(sdl.renderer, &outputWidth, &outputHeight);
  const SDL_Rect target = SdlRect(FourByThree(outputWidth, outputHeight));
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
  // The picture covers its rectangle: only the bars beside it are cleared.
  Area areas[4];
  SDL_Rect borders[4];
  const int borderCount =
      BorderAreas(outputWidth, outputHeight, FourByThree(outputWidth, outputHeight), areas);
  for (int i = 0; i < borderCount; ++i) borders[i] = SdlRect(areas[i]);
  SDL_Texture* shown = sdl.screen;
  if (sdl.targets && sdl.scaled != nullptr && SDL_SetRenderTarget(sdl.renderer, sdl.scaled) == 0) {
    SDL_RenderCopy(sdl.renderer, sdl.screen, nullptr, nullptr);
    SDL_SetRenderTarget(sdl.renderer, nullptr);
    shown = sdl.scaled;
  }
  SDL_SetRenderDrawColor(sdl.renderer, 0, 0, 0, 255);
  if (borderCount > 0) SDL_RenderFillRects(sdl.renderer, borders, borderCount);
  SDL_RenderCopy(sdl.renderer, shown, nullptr, &target);
  return true;
}

// Scales the painted screen by nearest neighbours into the window's memory: the rows that differ
// from those drawn before, or the whole window with its black bars after a change of size or an
// exposure. Returns false when nothing changed.
bool SdlWindow::DrawIntoWindow() {
  Sdl& sdl = *sdl_;
  SDL_Surface* frame = SDL_GetWindowSurface(sdl.window);
  if (frame == nullptr || frame->w <= 0 || frame->h <= 0) return false;
  const bool newFrame = frame != sdl.frame;
  sdl.frame = frame;
  if (!PrepareDirect(frame->w, frame->h, newFrame)) return false;
  const Area& p = PicturePlace();
  if (!HoldsArgb(frame)) {
    // A window of another pixel format: SDL converts, the whole picture at once.
    const int width = picture::PaintedWidth(shown_.Mode());
    const int height = picture::PaintedHeight(shown_.Mode());
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(painted_.data(), width, height, 32,
                                                             width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (source == nullptr) return false;
    Area areas[4];
    SDL_Rect borders[4];
    const int borderCount = BorderAreas(frame->w, frame->h, p, areas);
    for (int i = 0; i < borderCount; ++i) borders[i] = SdlRect(areas[i]);
    SDL_FillRects(frame, borders, borderCount, SDL_MapRGB(frame->format, 0, 0, 0));
    SDL_Rect target = SdlRect(p);
    SDL_BlitScaled(source, nullptr, frame, &target);
    SDL_FreeSurface(source);
    SDL_UpdateWindowSurface(sdl.window);
  } else {
    if (SDL_MUSTLOCK(frame) && SDL_LockSurface(frame) != 0) return false;
    const bool whole = DrawingWhole();
    Area drawn;
    DrawPrepared(static_cast<uint8_t*>(frame->pixels), frame->pitch, drawn);
    if (SDL_MUSTLOCK(frame)) SDL_UnlockSurface(frame);
    if (whole) {
      SDL_UpdateWindowSurface(sdl.window);
    } else if (drawn.w > 0 && drawn.h > 0) {
      const SDL_Rect changed = SdlRect(drawn);
      SDL_UpdateWindowSurfaceRects(sdl.window, &changed, 1);
    }
  }
  FinishDrawing();
  return true;
}

void SdlWindow::Present() {
  if (!sdl_->direct) SDL_RenderPresent(sdl_->renderer);
}

bool SdlWindow::EventsWaiting() {
  SDL_PumpEvents();
  return SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

bool SdlWindow::WaitForEvents(int timeoutMs) {
  if (sdl_->connection < 0) {
    // No connection to wait on: SDL's wait, in slices short enough that the program sees a
    // signal soon after it comes.
    constexpr int kSignalSliceMs = 5;
    SDL_WaitEventTimeout(nullptr, std::min(timeoutMs, kSignalSliceMs));
    return false;
  }
  // Until the display sends something; a signal ends the wait for the program to see it.
  return WaitOnConnection(sdl_->connection, timeoutMs);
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
          LetKeysGo();
        } else {
          RedrawWhole();  // resized, exposed or restored
        }
        break;
      case SDL_KEYDOWN:
        KeyDown(event.key.keysym.scancode, event.key.repeat != 0,
                (event.key.keysym.mod & KMOD_CAPS) != 0, (event.key.keysym.mod & KMOD_NUM) != 0,
                pushKey);
        break;
      case SDL_KEYUP:
        KeyUp(event.key.keysym.scancode);
        break;
      default:
        break;
    }
  }
  RefreshIfDue();
  return !closed_;
}

void SdlWindow::SetWindowTitle(const std::string& title) {
  SDL_SetWindowTitle(sdl_->window, title.c_str());
}

// SDL's full screen asks the window manager and takes the display's size as the window's at once;
// without a window manager that gives it, the window would keep its size while SDL draws for the
// display's. There the window is moved and resized over the display, which the X server does
// and SDL sees done.
void SdlWindow::ToggleFullscreen() {
  SDL_Window* window = sdl_->window;
  if (covering_) {
    covering_ = false;
    SDL_SetWindowSize(window, windowedWidth_, windowedHeight_);
    SDL_SetWindowPosition(window, windowedX_, windowedY_);
    return;
  }
  if (Fullscreen()) {
    SDL_SetWindowFullscreen(window, 0);
    return;
  }
  if (WindowManagerGivesFullScreen(window)) {
    SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    return;
  }
  SDL_Rect display;
  if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window), &display) != 0) return;
  SDL_GetWindowPosition(window, &windowedX_, &windowedY_);
  SDL_GetWindowSize(window, &windowedWidth_, &windowedHeight_);
  covering_ = true;
  SDL_SetWindowPosition(window, display.x, display.y);
  SDL_SetWindowSize(window, display.w, display.h);
  SDL_RaiseWindow(window);
}

bool SdlWindow::Fullscreen() const {
  return covering_ || (SDL_GetWindowFlags(sdl_->window) &
                       (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) != 0;
}

uint32_t SdlWindow::WindowId() const {
  return SDL_GetWindowID(sdl_->window);
}

bool SdlWindow::ReadPixels(std::vector<uint32_t>& argb, int& width, int& height) {
  Paint();
  Draw();
  if (sdl_->direct) {
    SDL_Surface* frame = SDL_GetWindowSurface(sdl_->window);
    if (frame == nullptr) return false;
    width = frame->w;
    height = frame->h;
    argb.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    return SDL_ConvertPixels(width, height, frame->format->format, frame->pixels, frame->pitch,
                             SDL_PIXELFORMAT_ARGB8888, argb.data(), width * 4) == 0;
  }
  if (SDL_GetRendererOutputSize(sdl_->renderer, &width, &height) != 0) return false;
  argb.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  return SDL_RenderReadPixels(sdl_->renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, argb.data(),
                              width * 4) == 0;
}

}  // namespace host::window
