// The PC keyboard as the BIOS reports it: a physical key and the modifiers held give the key code
// (scan code << 8) | ASCII of the US layout, as DOS without a keyboard driver reads it.
#pragma once

#include <SDL_scancode.h>

#include <cstdint>

namespace host::keys {

struct Modifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool capsLock = false;
  bool numLock = false;
};

// The BIOS key code of a key press; 0 for a key that delivers nothing (a modifier alone, or a
// key the PC's keyboard does not have). Printable characters, Enter, Backspace, Esc and Space
// carry their ASCII codes; every other key, and a character typed with Ctrl or Alt, ASCII 0.
uint16_t KeyCodeOfPress(SDL_Scancode key, const Modifiers& modifiers);

}  // namespace host::keys
