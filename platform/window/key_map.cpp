/*
 * Turns a key press, given as SDL's physical scancode and the state of the modifiers, into the
 * 16-bit code a PC BIOS reports: the scan code in the high byte and the character in the low one.
 * A lookup first finds the key's place on a US keyboard and its two characters, and the modifiers
 * then choose between these or drop them. No state is kept between calls, so the caller supplies
 * the modifiers each time. A result of 0 means the key has no code and nothing should be queued.
 */
#include "platform/window/key_map.h"

namespace pc::window {

namespace {

// A key of the US layout: its scan code of set 1 and the characters without and with Shift
// (0 when it types none).
struct PcKey {
  uint8_t scan;
  char plain;
  char shifted;
};

// Handles the runs that are consecutive in SDL's numbering by arithmetic or a small table, and the
// rest in the switch. Num Lock is settled here because it decides whether a pad key has a
// character at all; Shift and Caps Lock are left to BiosKeyCode.
PcKey Lookup(SDL_Scancode key, bool numLock) {
  if (key >= SDL_SCANCODE_A && key <= SDL_SCANCODE_Z) {
    // The letters' scan codes follow the keyboard's rows, not the alphabet.
    static const uint8_t kLetterScans[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                             0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                             0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    const int i = key - SDL_SCANCODE_A;
    return {kLetterScans[i], static_cast<char>('a' + i), static_cast<char>('A' + i)};
  }
  if (key >= SDL_SCANCODE_1 && key <= SDL_SCANCODE_0) {
    static const char kShiftedDigits[] = "!@#$%^&*()";
    // SDL numbers the digits 1 to 9 and then 0, as the PC's scan codes do, so index 9 is the 0 key
    // with scan code 0x0B.
    const int i = key - SDL_SCANCODE_1;
    return {static_cast<uint8_t>(0x02 + i), i == 9 ? '0' : static_cast<char>('1' + i),
            kShiftedDigits[i]};
  }
  if (key >= SDL_SCANCODE_F1 && key <= SDL_SCANCODE_F10) {
    // F1 to F10 run from 0x3B to 0x44; F11 and F12 lie apart, at 0x57 and 0x58, and are in the
    // switch.
    return {static_cast<uint8_t>(0x3B + (key - SDL_SCANCODE_F1)), 0, 0};
  }
  // The keypad's digits type with Num Lock on and move the cursor with it off.
  if (key >= SDL_SCANCODE_KP_1 && key <= SDL_SCANCODE_KP_0) {
    static const uint8_t kPadScans[10] = {0x4F, 0x50, 0x51, 0x4B, 0x4C,
                                          0x4D, 0x47, 0x48, 0x49, 0x52};
    const int i = key - SDL_SCANCODE_KP_1;
    const char digit = i == 9 ? '0' : static_cast<char>('1' + i);
    // Both characters are the same, so Shift makes no difference. Pad 7 gives 0x4737 with Num Lock
    // on and 0x4700, the same as Home, with it off.
    return {kPadScans[i], numLock ? digit : '\0', numLock ? digit : '\0'};
  }
  switch (key) {
    case SDL_SCANCODE_ESCAPE:
      return {0x01, 27, 27};
    case SDL_SCANCODE_MINUS:
      return {0x0C, '-', '_'};
    case SDL_SCANCODE_EQUALS:
      return {0x0D, '=', '+'};
    case SDL_SCANCODE_BACKSPACE:
      return {0x0E, 8, 8};
    case SDL_SCANCODE_TAB:
      return {0x0F, 0, 0};
    case SDL_SCANCODE_LEFTBRACKET:
      return {0x1A, '[', '{'};
    case SDL_SCANCODE_RIGHTBRACKET:
      return {0x1B, ']', '}'};
    case SDL_SCANCODE_RETURN:
      return {0x1C, 13, 13};
    case SDL_SCANCODE_KP_ENTER:
      // The same pair as the main Enter key, so a program cannot tell the two apart.
      return {0x1C, 13, 13};
    case SDL_SCANCODE_SEMICOLON:
      return {0x27, ';', ':'};
    case SDL_SCANCODE_APOSTROPHE:
      return {0x28, '\'', '"'};
    case SDL_SCANCODE_GRAVE:
      return {0x29, '`', '~'};
    case SDL_SCANCODE_BACKSLASH:
      return {0x2B, '\\', '|'};
    case SDL_SCANCODE_NONUSBACKSLASH:
      return {0x56, '\\', '|'};
    case SDL_SCANCODE_COMMA:
      return {0x33, ',', '<'};
    case SDL_SCANCODE_PERIOD:
      return {0x34, '.', '>'};
    case SDL_SCANCODE_SLASH:
      return {0x35, '/', '?'};
    case SDL_SCANCODE_KP_DIVIDE:
      return {0x35, '/', '/'};
    case SDL_SCANCODE_KP_MULTIPLY:
      return {0x37, '*', '*'};
    case SDL_SCANCODE_SPACE:
      return {0x39, ' ', ' '};
    case SDL_SCANCODE_KP_MINUS:
      return {0x4A, '-', '-'};
    case SDL_SCANCODE_KP_PLUS:
      return {0x4E, '+', '+'};
    case SDL_SCANCODE_KP_PERIOD:
      return {0x53, numLock ? '.' : '\0', numLock ? '.' : '\0'};
    case SDL_SCANCODE_F11:
      return {0x57, 0, 0};
    case SDL_SCANCODE_F12:
      return {0x58, 0, 0};
    case SDL_SCANCODE_HOME:
      return {0x47, 0, 0};
    case SDL_SCANCODE_UP:
      return {0x48, 0, 0};
    case SDL_SCANCODE_PAGEUP:
      return {0x49, 0, 0};
    case SDL_SCANCODE_LEFT:
      return {0x4B, 0, 0};
    case SDL_SCANCODE_RIGHT:
      return {0x4D, 0, 0};
    case SDL_SCANCODE_END:
      return {0x4F, 0, 0};
    case SDL_SCANCODE_DOWN:
      return {0x50, 0, 0};
    case SDL_SCANCODE_PAGEDOWN:
      return {0x51, 0, 0};
    case SDL_SCANCODE_INSERT:
      return {0x52, 0, 0};
    case SDL_SCANCODE_DELETE:
      return {0x53, 0, 0};
    default:
      return {0, 0, 0};  // modifiers, locks and keys the PC keyboard lacks
  }
}

// The characters that stay when Ctrl or Alt is held: Backspace, Enter, Escape and Space.
bool IsControlKey(char c) {
  return c == 8 || c == 13 || c == 27 || c == ' ';
}

}  // namespace

uint16_t BiosKeyCode(SDL_Scancode key, const Modifiers& modifiers) {
  const PcKey pc = Lookup(key, modifiers.numLock);
  // Scan code 0 marks a key without a code, so Shift or Ctrl pressed alone yields nothing.
  if (pc.scan == 0) return 0;
  const bool letter = key >= SDL_SCANCODE_A && key <= SDL_SCANCODE_Z;
  // Caps Lock shifts only the letters, and Shift undoes it.
  const bool shifted = letter ? modifiers.shift != modifiers.capsLock : modifiers.shift;
  char ascii = shifted ? pc.shifted : pc.plain;
  // With Ctrl or Alt held a printing key reports its scan code alone: Alt+A is 0x1E00, where A by
  // itself is 0x1E61.
  if ((modifiers.ctrl || modifiers.alt) && !IsControlKey(ascii)) ascii = 0;
  // The cast to uint8_t keeps a negative char from spreading its sign bits over the scan code.
  return static_cast<uint16_t>((pc.scan << 8) | static_cast<uint8_t>(ascii));
}

}  // namespace pc::window
