// What the SDL window needs of the operating system and of X11 below SDL: a quiet standard error
// while SDL probes its drivers, our own handler for
// a connection that is lost, whether a window manager makes windows full screen, whether a GPU
// could draw for the window, and the work of SDL's start that the window has no use for.
#pragma once

#include <SDL.h>

#include "host/window/window_system.h"

namespace host::window {

// Sends standard error to /dev/null for its lifetime: the libraries SDL probes (Wayland's client
// library without XDG_RUNTIME_DIR, Mesa's loader) write lines of their own that are not ours.
class QuietStandardError {
 public:
  QuietStandardError();
  ~QuietStandardError();
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int saved_ = -1;
};

// Spares SDL's start work the window has no use for: Xlib's input method reads no compose
// sequences, which only make typed text and the window never takes any (keys are read as physical
// keys); else it parses its locale's table of thousands when SDL opens it, some 10 ms. And where
// no session bus runs, D-Bus is given an address of none, so that SDL does not launch a bus of
// its own for the display (dbus-launch, a process) that nothing else would talk to.
void SpareUnusedStartWork();

// The file descriptor of the window's X connection, -1 when the window is not on X11. Installs
// lost as the handler of a lost connection: it is called once, must not return, and must make no
// call on the connection (Xlib ends the process with exit(1) when a handler returns).
int WatchDisplayConnection(SDL_Window* window, void (*lost)());

// Whether the window's full screen is the window manager's to give: off X11 always (the
// platform's own); on X11 when a window manager runs that supports _NET_WM_STATE_FULLSCREEN,
// which SDL asks for and then takes as done. Without one nobody resizes the window.
bool WindowManagerGivesFullScreen(SDL_Window* window);

// Whether no GPU can draw for the window, told without creating an OpenGL context (which loads a
// rasterizer of tens of megabytes only to learn that it runs on the CPU): on X11, when the machine
// has no GPU device (no /dev/dri node, no NVIDIA device), or when the X server offers none of the
// ways a GPU reaches its windows (DRI3, DRI2, NVIDIA's GLX), as Xvfb and VNC servers do. False
// when unsure: off X11, and with a device and such a server (local, or remote, where OpenGL may
// still run on the CPU), where OpenGL itself must be asked.
bool NoGpuForWindow(SDL_Window* window);

}  // namespace host::window
