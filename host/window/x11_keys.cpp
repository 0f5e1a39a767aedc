#include "host/window/x11_keys.h"

#include <array>
#include <utility>

namespace host::window {

namespace {

// Linux input codes (linux/input-event-codes.h) and the USB usages of the same keys.
constexpr std::pair<uint8_t, uint8_t> kUsages[] = {
    {1, 41},    // Esc
    {2, 30},    {3, 31},   {4, 32},   {5, 33},   {6, 34},   {7, 35},  {8, 36},  {9, 37},
    {10, 38},   {11, 39},  // 1 to 9, 0
    {12, 45},   {13, 46},  {14, 42},  {15, 43},  // - = Backspace Tab
    {16, 20},   {17, 26},  {18, 8},   {19, 21},  {20, 23},  {21, 28}, {22, 24}, {23, 12},
    {24, 18},   {25, 19},  // Q W E R T Y U I O P
    {26, 47},   {27, 48},  {28, 40},  {29, 224},  // [ ] Enter, left Ctrl
    {30, 4},    {31, 22},  {32, 7},   {33, 9},   {34, 10},  {35, 11}, {36, 13}, {37, 14},
    {38, 15},  // A S D F G H J K L
    {39, 51},   {40, 52},  {41, 53},  {42, 225}, {43, 49},  // ; ' ` left Shift backslash
    {44, 29},   {45, 27},  {46, 6},   {47, 25},  {48, 5},   {49, 17}, {50, 16},  // Z X C V B N M
    {51, 54},   {52, 55},  {53, 56},  {54, 229},  // , . / right Shift
    {55, 85},   {56, 226}, {57, 44},  {58, 57},  // keypad *, left Alt, Space, Caps Lock
    {59, 58},   {60, 59},  {61, 60},  {62, 61},  {63, 62},  {64, 63}, {65, 64}, {66, 65},
    {67, 66},   {68, 67},  // F1 to F10
    {69, 83},   {70, 71},  // Num Lock, Scroll Lock
    {71, 95},   {72, 96},  {73, 97},  {74, 86},  {75, 92},  {76, 93}, {77, 94}, {78, 87},
    {79, 89},   {80, 90},  {81, 91},  {82, 98},  {83, 99},  // keypad 7 8 9 - 4 5 6 + 1 2 3 0 .
    {86, 100},  // the key beside left Shift on keyboards of Europe
    {87, 68},   {88, 69},  // F11, F12
    {96, 88},   {97, 228}, {98, 84},  {99, 70},  {100, 230},  // keypad Enter, right Ctrl,
                                                             // keypad /, Print Screen, right Alt
    {102, 74},  {103, 82}, {104, 75}, {105, 80}, {106, 79}, {107, 77}, {108, 81}, {109, 78},
    {110, 73},  {111, 76},  // Home Up PgUp Left Right End Down PgDn Insert Delete
    {117, 103}, {119, 72},  // keypad =, Pause
    {125, 227}, {126, 231}, {127, 101},  // left and right Windows keys, Menu
    {183, 104}, {184, 105}, {185, 106}, {186, 107}, {187, 108}, {188, 109},  // F13 to F18
    {189, 110}, {190, 111}, {191, 112}, {192, 113}, {193, 114}, {194, 115},  // F19 to F24
};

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
