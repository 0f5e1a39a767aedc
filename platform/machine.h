// Inside the PC layer: how the emulated PC is started once its settings are known. StartScreen
// (platform/start_screen.cpp, which opens the window and the recorder) calls it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/display.h"
#include "platform/settings.h"

namespace pc::detail {

struct MachineSetup {
  ClockSetting clock;
  std::vector<ScriptedKey> keys;
  bool echoToStdout = true;
  std::unique_ptr<Display> display;    // null: headless
  std::unique_ptr<Recorder> recorder;  // null: no recording
};

// Replaces the machine of the process with a fresh emulated PC.
void StartEmulatedPc(MachineSetup setup);

// Microseconds from a moment of the local day to the next change of the real clock's tick
// counter (a tick boundary, or midnight): at least 1.
int64_t MicrosecondsToNextTick(int64_t microsecondsOfDay);

// The screen as it stands (what a display is shown), for tests.
ScreenState CurrentScreen();

// Writes one line of the PC layer's own on standard error.
void ReportLine(const std::string& line);

}  // namespace pc::detail
