#include "window_host.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

namespace host::window {

namespace {

// Xlib's handler of a lost connection takes no context: the one window's handler is kept here.
void (*lostHandler)() = nullptr;

int OnConnectionLost(::Display*) {
  if (lostHandler != nullptr) lostHandler();
  _exit(1);  // as Xlib would end, without the exit handlers that would call on the connection
}

// Errors of the requests below are expected (a window manager's window that is gone): neither
// SDL's handler nor Xlib's, which end the process, may see them.
int IgnoreError(::Display*, XErrorEvent*) {
  return 0;
}

// The window that a property of window names, None when it names none.
Window NamedWindow(::Display* display, Window window, Atom property) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  Window named = None;
  if (XGetWindowProperty(display, window, property, 0, 1, False, XA_WINDOW, &type, &format, &count,
                         &after, &data) == Success &&
      type == XA_WINDOW && format == 32 && count == 1) {
    named = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));  // 32 bits come as longs
  }
  if (data != nullptr) XFree(data);
  return named;
}

// Whether the list of atoms in a property of window holds wanted.
bool ListsAtom(::Display* display, Window window, Atom property, Atom wanted) {
  constexpr long kAtomsAtATime = 1024;
  for (long offset = 0;; offset += kAtomsAtATime) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(display, window, property, offset, kAtomsAtATime, False, XA_ATOM, &type,
                           &format, &count, &after, &data) != Success ||
        type != XA_ATOM || format != 32) {
      if (data != nullptr) XFree(data);
      return false;
    }
    const auto* atoms = reinterpret_cast<const unsigned long*>(data);
    for (unsigned long i = 0; i < count && !found; ++i) found = atoms[i] == wanted;
    XFree(data);
    if (found) return true;
    if (after == 0) return false;
  }
}

// Whether the X server names an extension through which a GPU draws into its windows.
bool ServerOffersGpu(::Display* display) {
  int count = 0;
  char** names = XListExtensions(display, &count);
  bool offers = false;
  for (int i = 0; i < count && !offers; ++i) {
    offers = IsGpuExtension(names[i]);
  }
  if (names != nullptr) XFreeExtensionList(names);
  return offers;
}

}  // namespace

void SpareUnusedStartWork() {
  // Compose sequences only make text, and without them no key is held back for one.
  setenv("XCOMPOSEFILE", "/dev/null", 1);
  if (getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr) return;
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  struct stat status;
  if (runtime != nullptr && *runtime != '\0' &&
      stat((std::string(runtime) + "/bus").c_str(), &status) == 0) {
    return;  // the user's bus, found where libdbus looks first
  }
  setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
}

QuietStandardError::QuietStandardError() {
  saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (saved_ < 0) return;
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0 || dup2(null, STDERR_FILENO) < 0) {
    if (null >= 0) close(null);
    close(saved_);
    saved_ = -1;
    return;
  }
  close(null);
}

QuietStandardError::~QuietStandardError() {
  if (saved_ < 0) return;
  dup2(saved_, STDERR_FILENO);
  close(saved_);
}

int WatchDisplayConnection(SDL_Window* window, void (*lost)()) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11 ||
      info.info.x11.display == nullptr) {
    return -1;
  }
  lostHandler = lost;
  XSetIOErrorHandler(OnConnectionLost);
  return ConnectionNumber(info.info.x11.display);
}

bool WindowManagerGivesFullScreen(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11 ||
      info.info.x11.display == nullptr) {
    return true;
  }
  ::Display* display = info.info.x11.display;
  // Atoms that nobody made yet: no window manager announced itself with them.
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  const Atom supported = XInternAtom(display, "_NET_SUPPORTED", True);
  const Atom fullscreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", True);
  if (check == None || supported == None || fullscreen == None) return false;
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, info.info.x11.window, &attributes) == 0) return false;
  const Window root = attributes.root;
  XSync(display, False);
  const auto previous = XSetErrorHandler(IgnoreError);
  // A running window manager's check window names itself; one that has gone left its
  // properties on the root window, naming a window that is gone.
  const Window manager = NamedWindow(display, root, check);
  const bool gives = manager != None && NamedWindow(display, manager, check) == manager &&
                     ListsAtom(display, root, supported, fullscreen);
  XSync(display, False);
  XSetErrorHandler(previous);
  return gives;
}

bool NoGpuForWindow(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11 ||
      info.info.x11.display == nullptr) {
    return false;
  }
  return !HasGpuDevice() || !ServerOffersGpu(info.info.x11.display);
}

}  // namespace host::window
