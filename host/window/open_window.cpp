// The entry point of the SDL window's module, cartoon-window.so.
#include "host/window/sdl_window.h"
#include "host/window/window_module.h"

const host::modules::Table* cartoon_module() {
  return host::window::WindowModule<host::window::SdlWindow>();
}
