#include "host/keys/key_map.h"

namespace host::keys {

namespace {

// A key of the US layout: its scan code of set 1 and the characters without and with Shift
// (0 when it types none).
struct PcKey {
  uint8_t scan;
  char plain;
  char shifted;
};

// The letters' scan codes follow the keyboard's rows, not the alphabet.
PcKey LetterKey(int i) {
  static const uint8_t kLetterScans[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                           0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                           0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  return {kLetterScans[i], static_cast<char>('a' + i), static_cast<char>('A' + i)};
}

// The row of digits, 1 to 9 and then 0.
PcKey DigitKey(int i) {
  static const char kShiftedDigits[] = "!@#$%^&*()";
  return {static_cast<uint8_t>(0x02 + i), i == 9 ? '0' : static_cast<char>('1' + i),
          kShiftedDigits[i]};
}

// The keypad's digits, 1 to 9 and then 0, type with Num Lock on and move the cursor with it off.
PcKey KeypadDigitKey(int i, bool numLock) {
  static const uint8_t kPadScans[10] = {0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49, 0x52};
  const char digit = i == 9 ? '0' : static_cast<char>('1' + i);
  return {kPadScans[i], numLock ? digit : '\0', numLock ? digit : '\0'};
}

struct NamedKey {
  SDL_Scancode key;
  PcKey pc;
};

// The other keys of the PC keyboard, one by one.
constexpr NamedKey kNamedKeys[] = {
    {SDL_SCANCODE_ESCAPE, {0x01, 27, 27}},
    {SDL_SCANCODE_MINUS, {0x0C, '-', '_'}},
    {SDL_SCANCODE_EQUALS, {0x0D, '=', '+'}},
    {SDL_SCANCODE_BACKSPACE, {0x0E, 8, 8}},
    {SDL_SCANCODE_TAB, {0x0F, 0, 0}},
    {SDL_SCANCODE_LEFTBRACKET, {0x1A, '[', '{'}},
    {SDL_SCANCODE_RIGHTBRACKET, {0x1B, ']', '}'}},
    {SDL_SCANCODE_RETURN, {0x1C, 13, 13}},
    {SDL_SCANCODE_KP_ENTER, {0x1C, 13, 13}},
    {SDL_SCANCODE_SEMICOLON, {0x27, ';', ':'}},
    {SDL_SCANCODE_APOSTROPHE, {0x28, '\'', '"'}},
    {SDL_SCANCODE_GRAVE, {0x29, '`', '~'}},
    {SDL_SCANCODE_BACKSLASH, {0x2B, '\\', '|'}},
    {SDL_SCANCODE_NONUSBACKSLASH, {0x56, '\\', '|'}},
    {SDL_SCANCODE_COMMA, {0x33, ',', '<'}},
    {SDL_SCANCODE_PERIOD, {0x34, '.', '>'}},
    {SDL_SCANCODE_SLASH, {0x35, '/', '?'}},
    {SDL_SCANCODE_KP_DIVIDE, {0x35, '/', '/'}},
    {SDL_SCANCODE_KP_MULTIPLY, {0x37, '*', '*'}},
    {SDL_SCANCODE_SPACE, {0x39, ' ', ' '}},
    {SDL_SCANCODE_KP_MINUS, {0x4A, '-', '-'}},
    {SDL_SCANCODE_KP_PLUS, {0x4E, '+', '+'}},
    {SDL_SCANCODE_F11, {0x57, 0, 0}},
    {SDL_SCANCODE_F12, {0x58, 0, 0}},
    {SDL_SCANCODE_HOME, {0x47, 0, 0}},
    {SDL_SCANCODE_UP, {0x48, 0, 0}},
    {SDL_SCANCODE_PAGEUP, {0x49, 0, 0}},
    {SDL_SCANCODE_LEFT, {0x4B, 0, 0}},
    {SDL_SCANCODE_RIGHT, {0x4D, 0, 0}},
    {SDL_SCANCODE_END, {0x4F, 0, 0}},
    {SDL_SCANCODE_DOWN, {0x50, 0, 0}},
    {SDL_SCANCODE_PAGEDOWN, {0x51, 0, 0}},
    {SDL_SCANCODE_INSERT, {0x52, 0, 0}},
    {SDL_SCANCODE_DELETE, {0x53, 0, 0}},
};

PcKey NamedKeyOf(SDL_Scancode key, bool numLock) {
  // The keypad's period types with Num Lock on and is Delete with it off.
  if (key == SDL_SCANCODE_KP_PERIOD) return {0x53, numLock ? '.' : '\0', numLock ? '.' : '\0'};
  for (const NamedKey& named : kNamedKeys) {
    if (named.key == key) return named.pc;
  }
  return {0, 0, 0};  // modifiers, locks and keys the PC keyboard lacks
}

PcKey Lookup(SDL_Scancode key, bool numLock) {
  if (key >= SDL_SCANCODE_A && key <= SDL_SCANCODE_Z) return LetterKey(key - SDL_SCANCODE_A);
  if (key >= SDL_SCANCODE_1 && key <= SDL_SCANCODE_0) return DigitKey(key - SDL_SCANCODE_1);
  if (key >= SDL_SCANCODE_F1 && key <= SDL_SCANCODE_F10) {
    return {static_cast<uint8_t>(0x3B + (key - SDL_SCANCODE_F1)), 0, 0};
  }
  if (key >= SDL_SCANCODE_KP_1 && key <= SDL_SCANCODE_KP_0) {
    return KeypadDigitKey(key - SDL_SCANCODE_KP_1, numLock);
  }
  return NamedKeyOf(key, numLock);
}

bool IsControlKey(char c) {
  return c == 8 || c == 13 || c == 27 || c == ' ';
}

}  // namespace

uint16_t KeyCodeOfPress(SDL_Scancode key, const Modifiers& modifiers) {
  const PcKey pc = Lookup(key, modifiers.numLock);
  if (pc.scan == 0) return 0;
  const bool letter = key >= SDL_SCANCODE_A && key <= SDL_SCANCODE_Z;
  // Caps Lock shifts only the letters, and Shift undoes it.
  const bool shifted = letter ? modifiers.shift != modifiers.capsLock : modifiers.shift;
  char ascii = shifted ? pc.shifted : pc.plain;
  if ((modifiers.ctrl || modifiers.alt) && !IsControlKey(ascii)) ascii = 0;
  return static_cast<uint16_t>((pc.scan << 8) | static_cast<uint8_t>(ascii));
}

}  // namespace host::keys
