// The web page's keyboard: each key a browser names (KeyboardEvent.code) reaches the program as
// the scancode the window's key map knows it by, with the modifiers held, and the keys the page
// keeps for itself never reach it. page.js runs in node among stand-ins for the page
// (page_keys.js), so no browser is needed.
#include <SDL_scancode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/process.h"

namespace {

// What the page queued for the program after pressing and letting go of each key in turn.
std::vector<int> Queued(const std::string& presses) {
  testsupport::RunOptions options;
  options.timeoutSeconds = 60;
  const testsupport::RunResult run =
      testsupport::Run(NODE_PROGRAM, {PAGE_KEYS_DRIVER, PAGE_SCRIPT, presses}, options);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::vector<int> keys;
  std::string number;
  for (const char c : run.out) {
    if (c >= '0' && c <= '9') {
      number += c;
    } else if (!number.empty()) {
      keys.push_back(std::stoi(number));
      number.clear();
    }
  }
  return keys;
}

// The bits the page sets above the scancode: Shift, Ctrl, Alt, Caps Lock, Num Lock.
constexpr int kShift = 1 << 16, kCtrl = 1 << 17, kAlt = 1 << 18, kCaps = 1 << 19, kNum = 1 << 20;

TEST(PageKeys, EveryKeyReachesTheProgramAsTheScancodeOfItsPlace) {
  struct Case {
    const char* code;
    SDL_Scancode scancode;
  };
  const std::vector<Case> cases = {
      {"KeyA", SDL_SCANCODE_A},
      {"KeyQ", SDL_SCANCODE_Q},
      {"KeyZ", SDL_SCANCODE_Z},
      {"Digit1", SDL_SCANCODE_1},
      {"Digit9", SDL_SCANCODE_9},
      {"Digit0", SDL_SCANCODE_0},
      {"F1", SDL_SCANCODE_F1},
      {"F10", SDL_SCANCODE_F10},
      {"Numpad1", SDL_SCANCODE_KP_1},
      {"Numpad9", SDL_SCANCODE_KP_9},
      {"Numpad0", SDL_SCANCODE_KP_0},
      {"Escape", SDL_SCANCODE_ESCAPE},
      {"Minus", SDL_SCANCODE_MINUS},
      {"Equal", SDL_SCANCODE_EQUALS},
      {"Backspace", SDL_SCANCODE_BACKSPACE},
      {"Tab", SDL_SCANCODE_TAB},
      {"BracketLeft", SDL_SCANCODE_LEFTBRACKET},
      {"BracketRight", SDL_SCANCODE_RIGHTBRACKET},
      {"Enter", SDL_SCANCODE_RETURN},
      {"NumpadEnter", SDL_SCANCODE_KP_ENTER},
      {"Semicolon", SDL_SCANCODE_SEMICOLON},
      {"Quote", SDL_SCANCODE_APOSTROPHE},
      {"Backquote", SDL_SCANCODE_GRAVE},
      {"Backslash", SDL_SCANCODE_BACKSLASH},
      {"IntlBackslash", SDL_SCANCODE_NONUSBACKSLASH},
      {"Comma", SDL_SCANCODE_COMMA},
      {"Period", SDL_SCANCODE_PERIOD},
      {"Slash", SDL_SCANCODE_SLASH},
      {"NumpadDivide", SDL_SCANCODE_KP_DIVIDE},
      {"NumpadMultiply", SDL_SCANCODE_KP_MULTIPLY},
      {"NumpadSubtract", SDL_SCANCODE_KP_MINUS},
      {"NumpadAdd", SDL_SCANCODE_KP_PLUS},
      {"NumpadDecimal", SDL_SCANCODE_KP_PERIOD},
      {"Space", SDL_SCANCODE_SPACE},
      {"Home", SDL_SCANCODE_HOME},
      {"End", SDL_SCANCODE_END},
      {"PageUp", SDL_SCANCODE_PAGEUP},
      {"PageDown", SDL_SCANCODE_PAGEDOWN},
      {"ArrowUp", SDL_SCANCODE_UP},
      {"ArrowDown", SDL_SCANCODE_DOWN},
      {"ArrowLeft", SDL_SCANCODE_LEFT},
      {"ArrowRight", SDL_SCANCODE_RIGHT},
      {"Insert", SDL_SCANCODE_INSERT},
      {"Delete", SDL_SCANCODE_DELETE},
      {"ShiftLeft", SDL_SCANCODE_LSHIFT},
      {"ShiftRight", SDL_SCANCODE_RSHIFT},
      {"ControlLeft", SDL_SCANCODE_LCTRL},
      {"ControlRight", SDL_SCANCODE_RCTRL},
      {"AltLeft", SDL_SCANCODE_LALT},
      {"AltRight", SDL_SCANCODE_RALT},
      {"CapsLock", SDL_SCANCODE_CAPSLOCK},
      {"NumLock", SDL_SCANCODE_NUMLOCKCLEAR},
  };
  std::string presses = "[";
  for (const Case& c : cases)
    presses += std::string(presses.size() > 1 ? "," : "") + "{\"code\":\"" + c.code + "\"}";
  presses += "]";
  const std::vector<int> keys = Queued(presses);
  ASSERT_EQ(keys.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(keys[i], static_cast<int>(cases[i].scancode)) << cases[i].code;
  }
}

TEST(PageKeys, ModifiersGoWithTheKeyAndThePagesOwnKeysStayOnThePage) {
  // F11 and Alt+Enter are full screen, F12 the picture of the screen; a key the PC's keyboard
  // has no place for is the browser's.
  const std::vector<int> keys = Queued(
      "[{\"code\":\"KeyA\",\"shift\":true},{\"code\":\"KeyC\",\"ctrl\":true},"
      "{\"code\":\"KeyX\",\"alt\":true},{\"code\":\"KeyB\",\"caps\":true},"
      "{\"code\":\"Numpad5\",\"num\":true},{\"code\":\"F11\"},{\"code\":\"F12\"},"
      "{\"code\":\"Enter\",\"alt\":true},{\"code\":\"MediaPlayPause\"},{\"code\":\"Enter\"}]");
  const std::vector<int> expected = {
      SDL_SCANCODE_A | kShift, SDL_SCANCODE_C | kCtrl,   SDL_SCANCODE_X | kAlt,
      SDL_SCANCODE_B | kCaps,  SDL_SCANCODE_KP_5 | kNum, SDL_SCANCODE_RETURN,
  };
  EXPECT_EQ(keys, expected);
}

// The time controls' keys, as the window has them: Pause and Ctrl+P always, the arrows (with
// Shift, a second) and Home while paused, and the page's [ and ], which mark a stretch to save
// while paused. They never reach the program, and paused, no key does.
TEST(PageKeys, TheTimeControlsKeysAskThePcAndPausedNoKeyReachesTheProgram) {
  auto run = [](const char* moment, const std::string& presses) {
    testsupport::RunOptions options;
    options.timeoutSeconds = 60;
    const testsupport::RunResult result =
        testsupport::Run(NODE_PROGRAM, {PAGE_KEYS_DRIVER, PAGE_SCRIPT, presses, moment}, options);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return result.out;
  };
  // Playing: the arrows and the brackets are the program's; Pause asks for the pause, and the
  // keys after it wait for the PC to stand still.
  EXPECT_EQ(run("playing",
                "[{\"code\":\"ArrowRight\"},{\"code\":\"Home\"},{\"code\":\"BracketLeft\"},"
                "{\"code\":\"Pause\"},{\"code\":\"KeyA\"}]"),
            "{\"keys\":[79,74,47],\"requests\":[[0,0]]}");
  EXPECT_EQ(run("paused",
                "[{\"code\":\"ArrowRight\"},{\"code\":\"ArrowLeft\"},"
                "{\"code\":\"ArrowLeft\",\"repeat\":true},"
                "{\"code\":\"ArrowRight\",\"shift\":true},"
                "{\"code\":\"ArrowLeft\",\"shift\":true},{\"code\":\"Home\"},"
                "{\"code\":\"KeyA\"},{\"code\":\"Enter\"},{\"code\":\"BracketLeft\"},"
                "{\"code\":\"BracketRight\"},{\"code\":\"Pause\",\"repeat\":true},"
                "{\"code\":\"KeyP\",\"ctrl\":true}]"),
            "{\"keys\":[],\"requests\":[[3,1],[3,-1],[3,-1],[4,1],[4,-1],[5,0],[0,0]]}");
}

}  // namespace
