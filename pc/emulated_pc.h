// Inside the PC layer: how the emulated PC of `cartoon` is started once its parts are chosen.
// StartEmulatedPc (pc/start.cpp, which opens the display and the recorder) calls it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "clock.h"
#include "host/display.h"
#include "host/wall_clock.h"
#include "pc/settings.h"

namespace pc::detail {

struct MachineSetup {
  std::unique_ptr<Clock> clock;  // null: the virtual clock from noon
  std::vector<ScriptedKey> keys;
  bool echoToStdout = true;
  std::unique_ptr<host::Display> display;    // null: headless
  std::unique_ptr<host::Recorder> recorder;  // null: no recording
  // The ticks the recording keeps, counted as the key script counts them, both included.
  uint64_t recordFrom = 0;
  uint64_t recordTo = UINT64_MAX;
  // The wall clock whose pace the show goes on at after a move; null: the operating system's.
  std::shared_ptr<host::Clock> wall;
  // A display with a keyboard opens paused at this tick, the run replayed up to it.
  std::optional<uint64_t> pauseAt;
  // The files the program may read its show from, in the order it looks for them: a display
  // with a keyboard follows the first that stands, and plays it again when it changes.
  std::vector<std::string> watched;
};

// Replaces the machine of the process with a fresh emulated PC.
void InstallEmulatedPc(MachineSetup setup);

// Runs body on the emulated PC installed last, again from its start whenever the PC moves the
// run to another moment; returns once body has returned for good (see pc::RunEmulatedPc).
void RunOnEmulatedPc(const std::function<void()>& body);

}  // namespace pc::detail
