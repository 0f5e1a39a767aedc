/*
 * Checks the table behind UsageOfX11KeyCode from both directions. Hand-picked pairs pin single key
 * codes to SDL scancodes, and a few codes outside the table must give unknown. A sweep over all
 * 256 codes then counts how often a usage comes up, which finds duplicates and gaps that the pairs
 * would miss. The tests share no state, and none needs an X server.
 */
#include "host/window/x11_keys.h"

#include <SDL_scancode.h>
#include <gtest/gtest.h>

#include "host/keys/key_map.h"

namespace {

using host::window::UsageOfX11KeyCode;

// X key codes as an X server on Linux sends them (xev shows them), and the keys they are.
TEST(X11Keys, KeyCodesNameThePhysicalKeysSdlScancodesName) {
  struct Case {
    uint8_t keycode;
    SDL_Scancode key;
  };
  // An X code is the Linux input code plus 8: 9 is input code 1, which the table gives usage 41,
  // Escape.
  const Case cases[] = {
      {9, SDL_SCANCODE_ESCAPE},      {10, SDL_SCANCODE_1},
      {19, SDL_SCANCODE_0},          {22, SDL_SCANCODE_BACKSPACE},
      {23, SDL_SCANCODE_TAB},        {24, SDL_SCANCODE_Q},
      {33, SDL_SCANCODE_P},          {36, SDL_SCANCODE_RETURN},
      {37, SDL_SCANCODE_LCTRL},      {38, SDL_SCANCODE_A},
      {49, SDL_SCANCODE_GRAVE},      {50, SDL_SCANCODE_LSHIFT},
      {51, SDL_SCANCODE_BACKSLASH},  {52, SDL_SCANCODE_Z},
      {58, SDL_SCANCODE_M},          {61, SDL_SCANCODE_SLASH},
      {62, SDL_SCANCODE_RSHIFT},     {63, SDL_SCANCODE_KP_MULTIPLY},
      {64, SDL_SCANCODE_LALT},       {65, SDL_SCANCODE_SPACE},
      {66, SDL_SCANCODE_CAPSLOCK},   {67, SDL_SCANCODE_F1},
      {76, SDL_SCANCODE_F10},        {77, SDL_SCANCODE_NUMLOCKCLEAR},
      {79, SDL_SCANCODE_KP_7},       {90, SDL_SCANCODE_KP_0},
      {91, SDL_SCANCODE_KP_PERIOD},  {94, SDL_SCANCODE_NONUSBACKSLASH},
      {95, SDL_SCANCODE_F11},        {96, SDL_SCANCODE_F12},
      {104, SDL_SCANCODE_KP_ENTER},  {105, SDL_SCANCODE_RCTRL},
      {106, SDL_SCANCODE_KP_DIVIDE}, {107, SDL_SCANCODE_PRINTSCREEN},
      {108, SDL_SCANCODE_RALT},      {110, SDL_SCANCODE_HOME},
      {111, SDL_SCANCODE_UP},        {112, SDL_SCANCODE_PAGEUP},
      {113, SDL_SCANCODE_LEFT},      {114, SDL_SCANCODE_RIGHT},
      {115, SDL_SCANCODE_END},       {116, SDL_SCANCODE_DOWN},
      {117, SDL_SCANCODE_PAGEDOWN},  {118, SDL_SCANCODE_INSERT},
      {119, SDL_SCANCODE_DELETE},    {127, SDL_SCANCODE_PAUSE},
      {133, SDL_SCANCODE_LGUI},      {135, SDL_SCANCODE_APPLICATION},
      {191, SDL_SCANCODE_F13},       {202, SDL_SCANCODE_F24},
  };
  for (const Case& c : cases) {
    // The braces widen the code to int; a uint8_t would be printed as a character.
    EXPECT_EQ(UsageOfX11KeyCode(c.keycode), c.key) << "key code " << int{c.keycode};
  }
}

TEST(X11Keys, KeyCodesOfNoKnownKeyAreUnknown) {
  // The table's lowest entry lands at 9 and its highest at 202, so 8 and 203 sit just outside; 92
  // is a gap between entries.
  for (const int keycode : {0, 7, 8, 92, 203, 255}) {
    EXPECT_EQ(UsageOfX11KeyCode(static_cast<uint8_t>(keycode)), SDL_SCANCODE_UNKNOWN) << keycode;
  }
}

// Every key of the PC's keyboard has its X key code, and no two key codes are the same key.
TEST(X11Keys, EveryKeyOfThePcIsReachedByOneKeyCode) {
  int seen[SDL_NUM_SCANCODES] = {};
  // An int counter, since a uint8_t would wrap at 255 and the loop would not end.
  for (int keycode = 0; keycode < 256; ++keycode) {
    const int usage = UsageOfX11KeyCode(static_cast<uint8_t>(keycode));
    // Unknown is left out of the count: many codes share it, and it would fail the check for
    // duplicates below.
    if (usage != SDL_SCANCODE_UNKNOWN) ++seen[usage];
  }
  for (int usage = 0; usage < SDL_NUM_SCANCODES; ++usage) {
    EXPECT_LE(seen[usage], 1) << "usage " << usage;
  }
  // (Linux reads the ISO keyboard's # key as the backslash: no key code of its own.)
  for (int usage = SDL_SCANCODE_A; usage <= SDL_SCANCODE_SLASH; ++usage) {
    if (usage == SDL_SCANCODE_NONUSHASH) continue;
    EXPECT_EQ(seen[usage], 1) << "usage " << usage;
  }
  const host::keys::Modifiers none;
  for (int usage = SDL_SCANCODE_A; usage <= SDL_SCANCODE_KP_PERIOD; ++usage) {
    // A usage that key_map.h gives no code for, pressed without modifiers, may be missing from the
    // table.
    if (host::keys::KeyCodeOfPress(static_cast<SDL_Scancode>(usage), none) != 0) {
      EXPECT_EQ(seen[usage], 1) << "usage " << usage << ", a key of the PC";
    }
  }
}

}  // namespace
