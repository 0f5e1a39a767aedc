// BIOS key codes of the keys a program sees: (scan code << 8) | ASCII code.
#pragma once

#include <cstdint>

namespace pc {

constexpr uint8_t kEnterAscii = 13;
constexpr uint8_t kBackspaceAscii = 8;
constexpr uint8_t kEscAscii = 27;

// The key code a US keyboard delivers for an ASCII character (printable, Enter, Backspace, Esc,
// Tab); 0 for a character no single key types.
uint16_t KeyCodeOfCharacter(uint8_t ascii);

}  // namespace pc
