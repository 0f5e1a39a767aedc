// Inside the PC layer: how the emulated PC of `cartoon` is started once its parts are chosen.
// StartScreen (platform/start_screen.cpp, which opens the window and the recorder) calls it.
#pragma once

#include <memory>
#include <vector>

#include "platform/clock.h"
#include "platform/display.h"
#include "platform/settings.h"

namespace pc::detail {

struct MachineSetup {
  std::unique_ptr<Clock> clock;  // null: the virtual clock from noon
  std::vector<ScriptedKey> keys;
  bool echoToStdout = true;
  std::unique_ptr<Display> display;    // null: headless
  std::unique_ptr<Recorder> recorder;  // null: no recording
};

// Replaces the machine of the process with a fresh emulated PC.
void StartEmulatedPc(MachineSetup setup);

}  // namespace pc::detail
