// The entry point of our own window's module, cartoon-x11.so: the window on X11 where no GPU
// draws for it.
#include "host/window/window_module.h"
#include "host/window/x11_window.h"

const host::modules::Table* cartoon_module() {
  return host::window::WindowModule<host::window::X11Window>();
}
