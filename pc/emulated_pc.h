// Inside the PC layer: how the emulated PC of `cartoon` is started once its parts are chosen.
// StartEmulatedPc (pc/start.cpp, which opens the display and the recorder) calls it.
#pragma once

#include <memory>
#include <vector>

#include "clock.h"
#include "host/display.h"
#include "pc/settings.h"

namespace pc::detail {

struct MachineSetup {
  std::unique_ptr<Clock> clock;  // null: the virtual clock from noon
  std::vector<ScriptedKey> keys;
  bool echoToStdout = true;
  std::unique_ptr<host::Display> display;    // null: headless
  std::unique_ptr<host::Recorder> recorder;  // null: no recording
};

// Replaces the machine of the process with a fresh emulated PC.
void InstallEmulatedPc(MachineSetup setup);

}  // namespace pc::detail
