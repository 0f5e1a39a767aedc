#include "host/window/x11_window.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "host/environment.h"
#include "host/window/window_icon.h"
#include "host/window/window_system.h"
#include "host/window/x11_keys.h"

namespace host::window {

namespace {

// The atoms the window names, asked for all at once: one round trip.
enum AtomName {
  kWmProtocols,
  kWmDeleteWindow,
  kNetWmName,
  kUtf8String,
  kNetWmIcon,
  kNetWmPid,
  kNetWmState,
  kNetWmStateFullscreen,
  kNetSupportingWmCheck,
  kNetSupported,
  kAtomCount
};
constexpr const char* kAtomNames[kAtomCount] = {
    "WM_PROTOCOLS",
    "WM_DELETE_WINDOW",
    "_NET_WM_NAME",
    "UTF8_STRING",
    "_NET_WM_ICON",
    "_NET_WM_PID",
    "_NET_WM_STATE",
    "_NET_WM_STATE_FULLSCREEN",
    "_NET_SUPPORTING_WM_CHECK",
    "_NET_SUPPORTED",
};

// WM_NORMAL_HINTS' flags: the program's own place and size, and a minimum size.
constexpr uint32_t kProgramPosition = 1u << 2;
constexpr uint32_t kProgramSize = 1u << 3;
constexpr uint32_t kMinimumSize = 1u << 4;

// The Num Lock modifier, where every X server of today puts it.
constexpr uint16_t kNumLockMask = XCB_MOD_MASK_2;

// _NET_WM_STATE's action that toggles a state.
constexpr uint32_t kToggleState = 2;

}  // namespace

struct X11Window::X {
  xcb_connection_t* connection = nullptr;
  xcb_screen_t* screen = nullptr;
  xcb_window_t window = 0;
  xcb_gcontext_t gc = 0;
  xcb_atom_t atoms[kAtomCount] = {};
  int fd = -1;
  bool lost = false;  // the connection is gone: no call may be made on it

  int width = 0, height = 0;  // the window's size as the server last told it
  int x = 0, y = 0;           // and its place in its parent

  // The window's memory: shared with the X server (MIT-SHM) where it can be, else ours, handed
  // over in requests.
  bool shm = false;
  xcb_shm_seg_t segment = 0;
  int shmId = -1;
  uint8_t* shared = nullptr;
  size_t sharedSize = 0;
  std::vector<uint8_t> own;
  int frameWidth = 0, frameHeight = 0;
  uint32_t maxRequestBytes = 0;
  bool putPending = false;  // an area handed over that the server may not have read yet
  xcb_get_input_focus_cookie_t putSync{};
  // The memory is fresh (all zero) and nothing was handed over: the window shows black, as the
  // server painted it, and so does the memory.
  bool black = false;

  // An event read ahead, to tell a key's repeat (a release and a press at the same time).
  xcb_generic_event_t* ahead = nullptr;

  uint8_t* Pixels() { return shm ? shared : own.data(); }

  void FreeShared() {
    if (shared == nullptr) return;
    if (!lost) xcb_shm_detach(connection, segment);
    shmdt(shared);
    shared = nullptr;
    sharedSize = 0;
  }

  ~X() {
    std::free(ahead);
    FreeShared();
    if (connection != nullptr) xcb_disconnect(connection);
  }
};

namespace {

// A reply of XCB's, freed as it goes.
template <typename Reply>
struct Freed {
  Reply* reply;
  explicit Freed(Reply* r) : reply(r) {}
  ~Freed() { std::free(reply); }
  Freed(const Freed&) = delete;
  Freed& operator=(const Freed&) = delete;
  Reply* operator->() const { return reply; }
  explicit operator bool() const { return reply != nullptr; }
};

// Whether the X server names an extension through which a GPU draws into its windows.
bool ServerOffersGpu(xcb_connection_t* connection) {
  Freed list(xcb_list_extensions_reply(connection, xcb_list_extensions(connection), nullptr));
  if (!list) return false;
  for (xcb_str_iterator_t name = xcb_list_extensions_names_iterator(list.reply); name.rem > 0;
       xcb_str_next(&name)) {
    if (IsGpuExtension(
            {xcb_str_name(name.data), static_cast<size_t>(xcb_str_name_length(name.data))})) {
      return true;
    }
  }
  return false;
}

// Whether the screen's own visual holds pixels as the painted screen has them: 0x??RRGGBB in 32
// bits, least significant byte first.
bool HoldsArgb(const xcb_setup_t* setup, const xcb_screen_t* screen) {
  if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return false;
  bool thirtyTwo = false;
  for (xcb_format_iterator_t f = xcb_setup_pixmap_formats_iterator(setup); f.rem > 0;
       xcb_format_next(&f)) {
    if (f.data->depth == screen->root_depth) thirtyTwo = f.data->bits_per_pixel == 32;
  }
  if (!thirtyTwo) return false;
  for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(screen); d.rem > 0;
       xcb_depth_next(&d)) {
    for (xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data); v.rem > 0;
         xcb_visualtype_next(&v)) {
      if (v.data->visual_id != screen->root_visual) continue;
      return v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR && v.data->red_mask == 0xFF0000u &&
             v.data->green_mask == 0xFF00u && v.data->blue_mask == 0xFFu;
    }
  }
  return false;
}

// The window that a property of window names, none (0) when it names none.
xcb_window_t NamedWindow(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property) {
  xcb_generic_error_t* error = nullptr;
  Freed reply(xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, window, property, XCB_ATOM_WINDOW, 0, 1),
      &error));
  std::free(error);  // a window that is gone: it names none
  if (!reply || reply->type != XCB_ATOM_WINDOW || reply->format != 32 || reply->value_len != 1) {
    return 0;
  }
  return *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.reply));
}

// Whether the list of atoms in a property of window holds wanted.
bool ListsAtom(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
               xcb_atom_t wanted) {
  constexpr uint32_t kAtomsAtATime = 1024;
  for (uint32_t offset = 0;; offset += kAtomsAtATime) {
    Freed reply(xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, window, property, XCB_ATOM_ATOM, offset, kAtomsAtATime),
        nullptr));
    if (!reply || reply->type != XCB_ATOM_ATOM || reply->format != 32) return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.reply));
    const int count = xcb_get_property_value_length(reply.reply) / 4;
    if (std::find(atoms, atoms + count, wanted) != atoms + count) return true;
    if (reply->bytes_after == 0) return false;
  }
}

}  // namespace

X11Window::X11Window(const WindowOptions& options)
    : PaintedWindow(options), x_(std::make_unique<X>()) {}

X11Window::~X11Window() = default;

std::unique_ptr<X11Window> X11Window::Open(const WindowOptions& options, std::string& error) {
  std::unique_ptr<X11Window> self(new X11Window(options));
  X& x = *self->x_;
  int screenNumber = 0;
  x.connection = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(x.connection) != 0) {
    error = "cannot connect to the X server " + std::string(Environment("DISPLAY"));
    return nullptr;
  }
  xcb_connection_t* c = x.connection;
  // Asked now, answered while the rest is asked.
  xcb_prefetch_extension_data(c, &xcb_shm_id);
  xcb_prefetch_maximum_request_length(c);
  const xcb_setup_t* setup = xcb_get_setup(c);
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
  for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
  if (screens.rem <= 0) {
    error = "the X server has no screen " + std::to_string(screenNumber);
    return nullptr;
  }
  x.screen = screens.data;
  // Where a GPU could draw for the window, SDL's renderer does; the extensions are asked only
  // where the machine has a GPU at all.
  if (HasGpuDevice() && ServerOffersGpu(c)) {
    error = "a GPU draws for this display's windows";
    return nullptr;
  }
  if (!HoldsArgb(setup, x.screen)) {
    error = "the X server's screen holds no 32-bit true colour";
    return nullptr;
  }

  xcb_intern_atom_cookie_t cookies[kAtomCount];
  for (int i = 0; i < kAtomCount; ++i) {
    cookies[i] =
        xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(kAtomNames[i])), kAtomNames[i]);
  }
  for (int i = 0; i < kAtomCount; ++i) {
    Freed reply(xcb_intern_atom_reply(c, cookies[i], nullptr));
    x.atoms[i] = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  }
  // Whether the server can share memory with us is told when the memory is attached.
  const xcb_query_extension_reply_t* shm = xcb_get_extension_data(c, &xcb_shm_id);
  x.shm = shm != nullptr && shm->present != 0;
  x.maxRequestBytes = xcb_get_maximum_request_length(c) * 4;

  // Centred on the screen, as the SDL window opens; black until its first frame.
  x.width = options.width;
  x.height = options.height;
  x.x = (x.screen->width_in_pixels - x.width) / 2;
  x.y = (x.screen->height_in_pixels - x.height) / 2;
  x.window = xcb_generate_id(c);
  const uint32_t values[] = {x.screen->black_pixel,
                             XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                                 XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE |
                                 XCB_EVENT_MASK_FOCUS_CHANGE};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, x.window, x.screen->root, static_cast<int16_t>(x.x),
                    static_cast<int16_t>(x.y), static_cast<uint16_t>(x.width),
                    static_cast<uint16_t>(x.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    x.screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);

  const auto property = [&](xcb_atom_t name, xcb_atom_t type, uint8_t format, size_t count,
                            const void* data) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, x.window, name, type, format,
                        static_cast<uint32_t>(count), data);
  };
  self->SetWindowTitle("cartoon");
  static constexpr char kClass[] = "cartoon\0cartoon";  // the instance's name and the class
  property(XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof kClass, kClass);
  uint32_t hints[18] = {};
  hints[0] = kProgramPosition | kProgramSize | kMinimumSize;
  hints[1] = static_cast<uint32_t>(x.x);
  hints[2] = static_cast<uint32_t>(x.y);
  hints[3] = static_cast<uint32_t>(x.width);
  hints[4] = static_cast<uint32_t>(x.height);
  hints[5] = kMinimumWidth;
  hints[6] = kMinimumHeight;
  property(XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, std::size(hints), hints);
  property(x.atoms[kWmProtocols], XCB_ATOM_ATOM, 32, 1, &x.atoms[kWmDeleteWindow]);
  const uint32_t pid = static_cast<uint32_t>(getpid());
  property(x.atoms[kNetWmPid], XCB_ATOM_CARDINAL, 32, 1, &pid);
  // The show's fox as the window's icon, where the build drew one.
  const IconPixels icon = WindowIcon();
  if (icon.width > 0 && icon.height > 0) {
    std::vector<uint32_t> data(2 +
                               static_cast<size_t>(icon.width) * static_cast<size_t>(icon.height));
    data[0] = static_cast<uint32_t>(icon.width);
    data[1] = static_cast<uint32_t>(icon.height);
    std::copy(icon.argb, icon.argb + (data.size() - 2), data.begin() + 2);
    property(x.atoms[kNetWmIcon], XCB_ATOM_CARDINAL, 32, data.size(), data.data());
  }
  x.gc = xcb_generate_id(c);
  const uint32_t noExposures = 0;
  xcb_create_gc(c, x.gc, x.window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
  xcb_map_window(c, x.window);
  x.fd = xcb_get_file_descriptor(c);
  // Black as it opens, as the blank text screen is: the program's first screen is the first
  // drawn, as soon as it comes, only where it is not black.
  x.black = true;
  bool newFrame = false;
  self->FrameForSize(newFrame);
  self->OweFirstFrame();
  xcb_flush(c);
  if (xcb_connection_has_error(c) != 0) {
    error = "the X server " + std::string(Environment("DISPLAY")) + " closed the connection";
    x.lost = true;
    return nullptr;
  }
  return self;
}

void X11Window::SetWindowTitle(const std::string& title) {
  X& x = *x_;
  if (x.lost) return;
  xcb_change_property(x.connection, XCB_PROP_MODE_REPLACE, x.window, XCB_ATOM_WM_NAME,
                      XCB_ATOM_STRING, 8, static_cast<uint32_t>(title.size()), title.data());
  xcb_change_property(x.connection, XCB_PROP_MODE_REPLACE, x.window, x.atoms[kNetWmName],
                      x.atoms[kUtf8String], 8, static_cast<uint32_t>(title.size()), title.data());
  xcb_flush(x.connection);
}

bool X11Window::FrameForSize(bool& newFrame) {
  X& x = *x_;
  newFrame = false;
  if (x.width <= 0 || x.height <= 0) return false;
  const size_t bytes = static_cast<size_t>(x.width) * static_cast<size_t>(x.height) * 4;
  if (x.shm && bytes > x.sharedSize) {
    x.FreeShared();
    x.shmId = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    void* memory = x.shmId >= 0 ? shmat(x.shmId, nullptr, 0) : reinterpret_cast<void*>(-1);
    bool attached = memory != reinterpret_cast<void*>(-1);
    if (attached) {
      x.segment = xcb_generate_id(x.connection);
      xcb_generic_error_t* refused = xcb_request_check(
          x.connection,
          xcb_shm_attach_checked(x.connection, x.segment, static_cast<uint32_t>(x.shmId), 0));
      attached = refused == nullptr;
      std::free(refused);
      if (!attached) shmdt(memory);
    }
    // Marked for removal once both ends hold it, so that it goes with the process however it ends.
    if (x.shmId >= 0) shmctl(x.shmId, IPC_RMID, nullptr);
    if (attached) {
      x.shared = static_cast<uint8_t*>(memory);
      x.sharedSize = bytes;
    } else {
      x.shm = false;  // a server elsewhere, or no shared memory: the pixels go in requests
    }
    newFrame = true;
  }
  if (!x.shm && x.own.size() < bytes) {
    x.own.resize(bytes);
    newFrame = true;
  }
  if (x.frameWidth != x.width || x.frameHeight != x.height) newFrame = true;
  x.frameWidth = x.width;
  x.frameHeight = x.height;
  return true;
}

bool X11Window::Draw() {
  X& x = *x_;
  if (x.lost || xcb_connection_has_error(x.connection) != 0) return false;
  AwaitPut();
  bool newFrame = false;
  if (!FrameForSize(newFrame) || !PrepareDirect(x.frameWidth, x.frameHeight, newFrame, x.black)) {
    return false;
  }
  Area drawn;
  DrawPrepared(x.Pixels(), x.frameWidth * 4, drawn);
  FinishDrawing();
  x.black = false;
  if (drawn.w > 0 && drawn.h > 0) Put(drawn);
  return true;
}

void X11Window::Put(const Area& area) {
  X& x = *x_;
  xcb_connection_t* c = x.connection;
  const auto width = static_cast<uint16_t>(x.frameWidth);
  if (x.shm) {
    xcb_shm_put_image(c, x.window, x.gc, width, static_cast<uint16_t>(x.frameHeight),
                      static_cast<uint16_t>(area.x), static_cast<uint16_t>(area.y),
                      static_cast<uint16_t>(area.w), static_cast<uint16_t>(area.h),
                      static_cast<int16_t>(area.x), static_cast<int16_t>(area.y),
                      x.screen->root_depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, x.segment, 0);
    // The server reads the memory when it carries the request out: the reply to a request after
    // it says it has.
    if (x.putPending) xcb_discard_reply(c, x.putSync.sequence);
    x.putSync = xcb_get_input_focus(c);
    x.putPending = true;
  } else {
    // Whole rows, as many to a request as its greatest length holds.
    constexpr uint32_t kRequestHeader = 24;
    const size_t rowBytes = static_cast<size_t>(x.frameWidth) * 4;
    const int rows =
        std::max<int>(1, static_cast<int>((x.maxRequestBytes - kRequestHeader) / rowBytes));
    for (int y = area.y; y < area.y + area.h; y += rows) {
      const int count = std::min(rows, area.y + area.h - y);
      xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, x.window, x.gc, width,
                    static_cast<uint16_t>(count), 0, static_cast<int16_t>(y), 0,
                    x.screen->root_depth,
                    static_cast<uint32_t>(rowBytes * static_cast<size_t>(count)),
                    x.own.data() + static_cast<size_t>(y) * rowBytes);
    }
  }
  xcb_flush(c);
}

void X11Window::AwaitPut() {
  X& x = *x_;
  if (!x.putPending) return;
  x.putPending = false;
  std::free(xcb_get_input_focus_reply(x.connection, x.putSync, nullptr));
}

bool X11Window::EventsWaiting() {
  X& x = *x_;
  if (x.ahead == nullptr) x.ahead = xcb_poll_for_event(x.connection);
  return x.ahead != nullptr || xcb_connection_has_error(x.connection) != 0;
}

bool X11Window::WaitForEvents(int timeoutMs) {
  X& x = *x_;
  // Until the display sends something; a signal ends the wait for the program to see it.
  if (!WaitOnConnection(x.fd, timeoutMs)) return false;
  // What came is read at once: a connection that closed ends the wait before anything is
  // written to it.
  return !EventsWaiting();
}

bool X11Window::Poll(const std::function<void(uint16_t key)>& pushKey) {
  X& x = *x_;
  for (;;) {
    xcb_generic_event_t* event = x.ahead != nullptr ? x.ahead : xcb_poll_for_event(x.connection);
    x.ahead = nullptr;
    if (event == nullptr) break;
    HandleEvent(event, pushKey);
    std::free(event);
  }
  if (xcb_connection_has_error(x.connection) != 0) ConnectionLost();
  RefreshIfDue();
  return !closed_;
}

void X11Window::HandleEvent(const void* any, const std::function<void(uint16_t key)>& pushKey) {
  X& x = *x_;
  const auto* event = static_cast<const xcb_generic_event_t*>(any);
  switch (event->response_type & 0x7F) {
    case XCB_EXPOSE: {
      // The server lost what the window showed there: the memory, which holds the picture as
      // last drawn, is handed over again; unless it has not been drawn for the window's size.
      const auto* expose = static_cast<const xcb_expose_event_t*>(any);
      if (x.frameWidth != x.width || x.frameHeight != x.height) {
        RedrawWhole();
      } else if (!x.black) {
        Put({expose->x, expose->y, expose->width, expose->height});
      }
      break;
    }
    case XCB_CONFIGURE_NOTIFY: {
      const auto* configure = static_cast<const xcb_configure_notify_event_t*>(any);
      if (configure->window != x.window) break;
      x.x = configure->x;
      x.y = configure->y;
      if (configure->width != x.width || configure->height != x.height) {
        x.width = configure->width;
        x.height = configure->height;
        RedrawWhole();
      }
      break;
    }
    case XCB_KEY_PRESS: {
      const auto* key = static_cast<const xcb_key_press_event_t*>(any);
      KeyDown(UsageOfX11KeyCode(key->detail), false, (key->state & XCB_MOD_MASK_LOCK) != 0,
              (key->state & kNumLockMask) != 0, pushKey);
      break;
    }
    case XCB_KEY_RELEASE: {
      const auto* key = static_cast<const xcb_key_release_event_t*>(any);
      // The server repeats a held key as a release and a press of the same moment.
      if (x.ahead == nullptr) x.ahead = xcb_poll_for_event(x.connection);
      const auto* next = reinterpret_cast<const xcb_key_press_event_t*>(x.ahead);
      if (next != nullptr && (next->response_type & 0x7F) == XCB_KEY_PRESS &&
          next->detail == key->detail && next->time == key->time) {
        KeyDown(UsageOfX11KeyCode(next->detail), true, (next->state & XCB_MOD_MASK_LOCK) != 0,
                (next->state & kNumLockMask) != 0, pushKey);
        std::free(x.ahead);
        x.ahead = nullptr;
      } else {
        KeyUp(UsageOfX11KeyCode(key->detail));
      }
      break;
    }
    case XCB_FOCUS_OUT: {
      const auto* focus = static_cast<const xcb_focus_out_event_t*>(any);
      // A grab (a window manager's move, say) leaves the keys with us.
      if (focus->mode == XCB_NOTIFY_MODE_GRAB || focus->mode == XCB_NOTIFY_MODE_UNGRAB ||
          focus->detail == XCB_NOTIFY_DETAIL_INFERIOR) {
        break;
      }
      LetKeysGo();
      break;
    }
    case XCB_CLIENT_MESSAGE: {
      const auto* message = static_cast<const xcb_client_message_event_t*>(any);
      if (message->type == x.atoms[kWmProtocols] && message->format == 32 &&
          message->data.data32[0] == x.atoms[kWmDeleteWindow]) {
        closed_ = true;
      }
      break;
    }
    default:
      break;  // errors of requests whose replies nobody waits for among them
  }
}

bool X11Window::WindowManagerGivesFullScreen() {
  X& x = *x_;
  const xcb_window_t root = x.screen->root;
  // A running window manager's check window names itself; one that has gone left its
  // properties on the root window, naming a window that is gone.
  const xcb_window_t manager = NamedWindow(x.connection, root, x.atoms[kNetSupportingWmCheck]);
  return manager != 0 &&
         NamedWindow(x.connection, manager, x.atoms[kNetSupportingWmCheck]) == manager &&
         ListsAtom(x.connection, root, x.atoms[kNetSupported], x.atoms[kNetWmStateFullscreen]);
}

// Full screen is the window manager's to give where one runs that supports it; without one the
// window is moved and resized over the screen, and back.
void X11Window::ToggleFullscreen() {
  X& x = *x_;
  xcb_connection_t* c = x.connection;
  if (covering_) {
    covering_ = false;
    const uint32_t values[] = {static_cast<uint32_t>(windowedX_), static_cast<uint32_t>(windowedY_),
                               static_cast<uint32_t>(windowedWidth_),
                               static_cast<uint32_t>(windowedHeight_)};
    xcb_configure_window(c, x.window,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                             XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    xcb_flush(c);
    return;
  }
  if (managerFullscreen_ || WindowManagerGivesFullScreen()) {
    managerFullscreen_ = !managerFullscreen_;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = x.window;
    message.type = x.atoms[kNetWmState];
    message.data.data32[0] = kToggleState;
    message.data.data32[1] = x.atoms[kNetWmStateFullscreen];
    message.data.data32[3] = 1;  // asked by an application
    xcb_send_event(c, 0, x.screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(c);
    return;
  }
  windowedX_ = x.x;
  windowedY_ = x.y;
  windowedWidth_ = x.width;
  windowedHeight_ = x.height;
  covering_ = true;
  const uint32_t values[] = {0, 0, x.screen->width_in_pixels, x.screen->height_in_pixels,
                             XCB_STACK_MODE_ABOVE};
  xcb_configure_window(c, x.window,
                       XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                           XCB_CONFIG_WINDOW_HEIGHT | XCB_CONFIG_WINDOW_STACK_MODE,
                       values);
  xcb_flush(c);
}

// The connection is gone: the window is left as it is, with no call on it, and the process ends
// with one line.
void X11Window::ConnectionLost() {
  x_->lost = true;
  // The handler ends the process, and this window with it: it is called from a copy.
  const auto displayLost = options_.displayLost;
  EndForLostDisplay(displayLost);
}

}  // namespace host::window
