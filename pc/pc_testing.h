// What the tests of the emulated PC share: a headless machine on the virtual clock, started at a
// time of day given in hundredths of a second.
#pragma once

#include <cstdint>
#include <string>

#include "pc/pc.h"

namespace pc_testing {

constexpr uint32_t kNoon = 12 * 360000;

inline void StartHeadless(const std::string& keys = "", uint32_t startCentiseconds = kNoon,
                          bool echo = false) {
  pc::EmulatedPcOptions options;
  options.window = false;
  options.virtualClock = true;
  options.startCentiseconds = startCentiseconds;
  options.keys = keys;
  options.echoToStdout = echo;
  pc::StartEmulatedPc(options);
}

inline uint32_t Centiseconds(int h, int m, int s, int hundredths) {
  return static_cast<uint32_t>(((h * 60 + m) * 60 + s) * 100 + hundredths);
}

}  // namespace pc_testing
