#include "host/window/sdl_window.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/exit_codes.h"
#include "base/timer.h"
#include "base/vga.h"
#include "host/file.h"
#include "host/keys/key_map.h"
#include "host/picture/png_writer.h"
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
  int frameWidth = 0, frameHeight = 0;
  int sourceWidth = 0, sourceHeight = 0;
  SDL_Rect picture{};             // where the screen lies in the window
  std::vector<int> sourceColumn;  // for each column of the picture, the screen's column
  std::vector<int> sourceRow;     // for each row of the picture, the screen's row
  std::vector<int> columnStart;   // for each column of the screen, its first of the picture
  std::vector<int> changedLeft, changedRight;  // of each screen row, the span that changed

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

// The PC's screen shows 320 x 200 (and 720 x 400) pixels on a 4:3 tube.
constexpr int kAspectWidth = 4;
constexpr int kAspectHeight = 3;

// The one open window, for the handler of a lost display connection, which takes no context.
SdlWindow* openWindow = nullptr;

// SDL's own log lines are not the program's; what matters of them reaches our line as SDL's
// reason.
void DropSdlLog(void*, int, SDL_LogPriority, const char*) {}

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

// The parts of the window outside the picture: at most four bars, the empty ones left out.
int BorderRects(int width, int height, const SDL_Rect& picture, SDL_Rect borders[4]) {
  const SDL_Rect all[4] = {
      {0, 0, width, picture.y},
      {0, picture.y + picture.h, width, height - picture.y - picture.h},
      {0, picture.y, picture.x, picture.h},
      {picture.x + picture.w, picture.y, width - picture.x - picture.w, picture.h},
  };
  int count = 0;
  for (const SDL_Rect& r : all) {
    if (r.w > 0 && r.h > 0) borders[count++] = r;
  }
  return count;
}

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
    : options_(options),
      sdl_(std::make_unique<Sdl>()),
      // Blank cells (space, light grey on black), as a mode set leaves them.
      shown_(0x0720),
      held_(SDL_NUM_SCANCODES),
      swallowed_(SDL_NUM_SCANCODES) {}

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
  SDL_SetWindowMinimumSize(sdl.window, vga::kScreenWidth,
                           vga::kScreenWidth * kAspectHeight / kAspectWidth);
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
    const SignalsHeldBack held;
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
  self->dirty_ = true;
  self->RefreshIfDue();
  // The blank screen only stands in until the program's first screen, which is drawn as soon as
  // it comes rather than a refresh later.
  self->lastPresent_ = kNeverPresented;
  return self;
}

// Xlib's handler of a lost connection: the window is left as it is, with no call on the
// connection, and the process ends with one line.
void SdlWindow::ConnectionLost() {
  const char* name = SDL_getenv("DISPLAY");
  const std::string line = "The window's display " + std::string(name != nullptr ? name : "") +
                           " is gone: its connection was lost";
  SdlWindow* window = openWindow;
  openWindow = nullptr;
  if (window != nullptr) {
    window->sdl_->lost = true;
    // The handler ends the process, and this window with it: it is called from a copy.
    const auto displayLost = window->options_.displayLost;
    if (displayLost) displayLost(line);
  }
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  std::_Exit(exit_codes::kUnavailable);
}

int64_t SdlWindow::Milliseconds() const {
  return static_cast<int64_t>(SDL_GetTicks64());
}

void SdlWindow::Show(const ScreenState& screen) {
  // The PC shows its screen at every wait, most often unchanged: only a change is drawn.
  const bool changed = shown_.Take(screen);
  dirty_ = dirty_ || changed;
  RefreshIfDue();
}

void SdlWindow::Paint() {
  picture::PaintScreen(shown_.State(), options_.glyph, shownBlink_, painted_);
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
  // The picture covers its rectangle: only the bars beside it are cleared.
  SDL_Rect borders[4];
  const int borderCount = BorderRects(outputWidth, outputHeight, target, borders);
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
  const uint8_t mode = shown_.Mode();
  const int width = picture::PaintedWidth(mode), height = picture::PaintedHeight(mode);
  if (frame != sdl.frame || frame->w != sdl.frameWidth || frame->h != sdl.frameHeight ||
      width != sdl.sourceWidth || height != sdl.sourceHeight) {
    sdl.frame = frame;
    sdl.frameWidth = frame->w;
    sdl.frameHeight = frame->h;
    sdl.sourceWidth = width;
    sdl.sourceHeight = height;
    sdl.picture = FourByThree(frame->w, frame->h);
    NearestSources(sdl.picture.w, width, sdl.sourceColumn);
    sdl.columnStart.assign(static_cast<size_t>(width) + 1, sdl.picture.w);
    for (int x = sdl.picture.w - 1; x >= 0; --x) {
      sdl.columnStart[static_cast<size_t>(sdl.sourceColumn[static_cast<size_t>(x)])] = x;
    }
    // A screen column that no picture column shows (a picture narrower than the screen) starts
    // where the next one does.
    for (int x = width - 1; x >= 0; --x) {
      sdl.columnStart[static_cast<size_t>(x)] = std::min(
          sdl.columnStart[static_cast<size_t>(x)], sdl.columnStart[static_cast<size_t>(x) + 1]);
    }
    NearestSources(sdl.picture.h, height, sdl.sourceRow);
    wholeWindow_ = true;
  }
  // What differs from the window's picture: in each of the screen's rows, the pixels from
  // changedLeft up to changedRight; the whole screen after a change of size.
  std::vector<int>& left = sdl.changedLeft;
  std::vector<int>& right = sdl.changedRight;
  left.assign(static_cast<size_t>(height), 0);
  right.assign(static_cast<size_t>(height), width);
  if (!wholeWindow_ && drawn_.size() == painted_.size()) {
    bool any = false;
    for (int y = 0; y < height; ++y) {
      const uint32_t* now = painted_.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
      const uint32_t* was = drawn_.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
      int l = 0, r = width;
      while (l < r && now[l] == was[l]) ++l;
      while (r > l && now[r - 1] == was[r - 1]) --r;
      left[static_cast<size_t>(y)] = l;
      right[static_cast<size_t>(y)] = r;
      any = any || l < r;
    }
    if (!any) return false;
  }
  if (!HoldsArgb(frame)) {
    // A window of another pixel format: SDL converts, the whole picture at once.
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(painted_.data(), width, height, 32,
                                                             width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (source == nullptr) return false;
    SDL_Rect borders[4];
    const int borderCount = BorderRects(frame->w, frame->h, sdl.picture, borders);
    SDL_FillRects(frame, borders, borderCount, SDL_MapRGB(frame->format, 0, 0, 0));
    SDL_Rect target = sdl.picture;
    SDL_BlitScaled(source, nullptr, frame, &target);
    SDL_FreeSurface(source);
    SDL_UpdateWindowSurface(sdl.window);
  } else {
    if (wholeWindow_) {
      SDL_Rect borders[4];
      const int borderCount = BorderRects(frame->w, frame->h, sdl.picture, borders);
      SDL_FillRects(frame, borders, borderCount, 0);
    }
    if (SDL_MUSTLOCK(frame) && SDL_LockSurface(frame) != 0) return false;
    auto* pixels = static_cast<uint8_t*>(frame->pixels);
    const SDL_Rect& p = sdl.picture;
    const int* columns = sdl.sourceColumn.data();
    const int* columnStart = sdl.columnStart.data();
    const RowWidener widen = p.w % width == 0 ? WidenerFor(p.w / width) : nullptr;
    // The window's pixels drawn: columns changedX0 to changedX1 - 1 of rows top to bottom - 1.
    int top = -1, bottom = -1, changedX0 = p.w, changedX1 = 0;
    const uint32_t* previous = nullptr;
    int previousSource = -1;
    for (int y = 0; y < p.h; ++y) {
      const auto source = static_cast<size_t>(sdl.sourceRow[static_cast<size_t>(y)]);
      const int l = left[source], r = right[source];
      if (l >= r) continue;
      const int x0 = columnStart[l], x1 = columnStart[r];
      auto* out =
          reinterpret_cast<uint32_t*>(pixels + static_cast<ptrdiff_t>(p.y + y) * frame->pitch) +
          p.x;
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
    if (SDL_MUSTLOCK(frame)) SDL_UnlockSurface(frame);
    if (wholeWindow_) {
      SDL_UpdateWindowSurface(sdl.window);
    } else if (top >= 0) {
      const SDL_Rect changed{p.x + changedX0, top, changedX1 - changedX0, bottom - top};
      SDL_UpdateWindowSurfaceRects(sdl.window, &changed, 1);
    }
  }
  drawn_.swap(painted_);  // painted_ is painted whole again before its next use
  wholeWindow_ = false;
  return true;
}

void SdlWindow::RefreshIfDue() {
  const int64_t now = Milliseconds();
  const picture::BlinkPhase blink = picture::BlinkPhaseAt(now);
  const bool blinked = picture::BlinkChanged(shown_.Mode(), shownBlink_, blink);
  if (!dirty_ && !blinked) return;
  // A screen of another mode replaces the whole picture, and nothing would come to be merged with
  // it: it is drawn as it comes, as the show's first frame just after the text screen.
  if (now - lastPresent_ < refreshMs_ && shown_.Mode() == presentedMode_) return;
  shownBlink_ = blink;
  Paint();
  if (Draw() && !sdl_->direct) SDL_RenderPresent(sdl_->renderer);
  lastPresent_ = now;
  presentedMode_ = shown_.Mode();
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
    if (shown_.Mode() != vga::kGraphicsMode)
      wait = std::min<int64_t>(wait, picture::MillisecondsToNextBlink(now));
    SDL_PumpEvents();
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return;
    if (sdl_->connection < 0) {
      // No connection to wait on: SDL's wait, in slices short enough that the program sees a
      // signal soon after it comes.
      constexpr int kSignalSliceMs = 5;
      SDL_WaitEventTimeout(nullptr, static_cast<int>(std::min<int64_t>(wait, kSignalSliceMs)));
      return;
    }
    // Until the display sends something; a signal ends the wait for the program to see it.
    if (!WaitOnConnection(sdl_->connection, static_cast<int>(wait))) return;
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
          dirty_ = true;  // resized, exposed or restored: draw it all again
          wholeWindow_ = true;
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
    if (!repeat) ToggleFullscreen();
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
  modifiers.capsLock = (mod & KMOD_CAPS) != 0;
  modifiers.numLock = (mod & KMOD_NUM) != 0;
  const uint16_t code = keys::KeyCodeOfPress(static_cast<SDL_Scancode>(scancode), modifiers);
  if (code != 0) pushKey(code);
}

bool SdlWindow::HandleTimeKey(int scancode, bool repeat) {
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

void SdlWindow::ShowMoment(const Moment& moment) {
  moment_ = moment;
  paused_ = moment.paused;
  SetTitle();
}

std::vector<TimeRequest> SdlWindow::TakeTimeRequests() {
  std::vector<TimeRequest> requests;
  requests.swap(requests_);
  return requests;
}

// "cartoon" while the show plays, as ever; paused, the moment in show time and in ticks; and
// why a changed archive was not played, while that stands.
void SdlWindow::SetTitle() {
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
  SDL_SetWindowTitle(sdl_->window, title_.c_str());
}

// SDL's full screen asks the window manager and takes the display's size as the window's at once;
// without a window manager that gives it, the window would keep its size while SDL draws for the
// display's. There the window is moved and resized over the display, which the X server does
// and SDL sees done.
void SdlWindow::ToggleFullscreen() {
  SDL_Window* window = sdl_->window;
  dirty_ = true;
  wholeWindow_ = true;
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

void SdlWindow::SaveScreenshot() {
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
