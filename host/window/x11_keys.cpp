#include "host/window/x11_keys.h"

#include <array>
#include <utility>

namespace host::window {

namespace {

// Linux input codes (linux/input-event-codes.h) and the USB usages of the same keys, a row of the
// keyboard to a line.
// clang-format off
constexpr std::pair<uint8_t, uint8_t> kUsages[] = {
    {1, 41},                                                                          // Esc
    {2, 30}, {3, 31}, {4, 32}, {5, 33}, {6, 34}, {7, 35}, {8, 36}, {9, 37}, {10, 38},
    {11, 39}, {12, 45}, {13, 46}, {14, 42},                                 // 1 to 0 - = Backspace
    {15, 43}, {16, 20}, {17, 26}, {18, 8}, {19, 21}, {20, 23}, {21, 28}, {22, 24}, {23, 12},
    {24, 18}, {25, 19}, {26, 47}, {27, 48}, {28, 40},                          // Tab Q to ] Enter
    {58, 57}, {30, 4}, {31, 22}, {32, 7}, {33, 9}, {34, 10}, {35, 11}, {36, 13}, {37, 14},
    {38, 15}, {39, 51}, {40, 52}, {41, 53}, {43, 49},        // Caps Lock, A to ` and backslash
    {42, 225}, {86, 100}, {44, 29}, {45, 27}, {46, 6}, {47, 25}, {48, 5}, {49, 17}, {50, 16},
    {51, 54}, {52, 55}, {53, 56}, {54, 229},          // left Shift, the key of Europe's, Z to /
    {29, 224}, {125, 227}, {56, 226}, {57, 44}, {100, 230}, {126, 231}, {127, 101},
    {97, 228},                                       // Ctrl, Windows, Alt, Space, AltGr, Menu
    {59, 58}, {60, 59}, {61, 60}, {62, 61}, {63, 62}, {64, 63}, {65, 64}, {66, 65}, {67, 66},
    {68, 67}, {87, 68}, {88, 69},                                                // F1 to F12
    {183, 104}, {184, 105}, {185, 106}, {186, 107}, {187, 108}, {188, 109}, {189, 110},
    {190, 111}, {191, 112}, {192, 113}, {193, 114}, {194, 115},                  // F13 to F24
    {99, 70}, {70, 71}, {119, 72},                           // Print Screen, Scroll Lock, Pause
    {110, 73}, {102, 74}, {104, 75}, {111, 76}, {107, 77}, {109, 78},  // Insert Home PgUp ...
    {103, 82}, {105, 80}, {108, 81}, {106, 79},                                   // the arrows
    {69, 83}, {98, 84}, {55, 85}, {74, 86}, {78, 87}, {96, 88}, {117, 103},  // keypad: Num Lock
    {71, 95}, {72, 96}, {73, 97}, {75, 92}, {76, 93}, {77, 94}, {79, 89}, {80, 90}, {81, 91},
    {82, 98}, {83, 99},                                             // / * - + Enter =, 7 to .
};
// clang-format on

// The X offset of key codes over the input codes.
constexpr int kX11Offset = 8;

constexpr std::array<uint8_t, 256> MakeTable() {
  std::array<uint8_t, 256> table{};
  for (const auto& [input, usage] : kUsages) table[input + kX11Offset] = usage;
  return table;
}

constexpr std::array<uint8_t, 256> kTable = MakeTable();

}  // namespace

int UsageOfX11KeyCode(uint8_t keycode) {
  return kTable[keycode];
}

}  // namespace host::window
