// The physical keys of an X server's key codes, as the USB HID usage numbers that SDL's
// scancodes are and host/keys/key_map.h reads.
#pragma once

#include <cstdint>

namespace host::window {

// The usage of the key with that X key code (the Linux input code + 8, as the X servers of
// Linux number keys, evdev's and Xvfb's); 0 (unknown) for a key the table does not name.
int UsageOfX11KeyCode(uint8_t keycode);

}  // namespace host::window
