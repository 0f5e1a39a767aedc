// Start-up of the emulated PC: its settings, its window and its recorder. Kept apart from the
// machine so that the terminal tools never link the backends.
#include <cstdlib>
#include <string>

#include "common/exit_codes.h"
#include "common/printable.h"
#include "platform/emulated_pc.h"
#include "platform/machine.h"
#include "platform/pc.h"

namespace pc {

namespace {

// The value as every line of ours repeats a user's text: a line feed or an escape shows as '?',
// so the line stays one and cannot drive the terminal.
[[noreturn]] void MalformedSetting(const char* variable, const char* accepts,
                                   std::string_view value) {
  detail::ReportLine(std::string(variable) + " must be " + accepts + ", not \"" +
                     common::Printable(value) + "\"");
  Exit(exit_codes::kUsage);
}

// A variable that is unset or empty takes its default.
std::string_view Setting(const char* variable) {
  const char* value = std::getenv(variable);
  return value == nullptr ? std::string_view() : std::string_view(value);
}

}  // namespace

void StartScreen() {
  StartScreen(std::vector<std::string>{});
}

void StartScreen(const std::vector<std::string>& readFiles) {
  ScreenOptions options;
  options.readFiles = readFiles;
  const std::string_view display = Setting("CARTOON_DISPLAY");
  const auto window = ParseDisplaySetting(display.empty() ? "window" : display);
  if (!window) MalformedSetting("CARTOON_DISPLAY", kDisplayAccepts, display);
  options.window = *window;
  const std::string_view clockText = Setting("CARTOON_CLOCK");
  const auto clock = ParseClockSetting(clockText.empty() ? "real" : clockText);
  if (!clock) MalformedSetting("CARTOON_CLOCK", kClockAccepts, clockText);
  options.virtualClock = clock->virtualClock;
  options.startCentiseconds = clock->startCentiseconds;
  options.keys = Setting("CARTOON_KEYS");
  if (!ParseKeyScript(options.keys)) MalformedSetting("CARTOON_KEYS", kKeysAccepts, options.keys);
  options.record = Setting("CARTOON_RECORD");
  StartScreen(options);
}

void StartScreen(const ScreenOptions& options) {
  detail::MachineSetup setup;
  const auto keys = ParseKeyScript(options.keys);
  if (!keys) MalformedSetting("CARTOON_KEYS", kKeysAccepts, options.keys);
  setup.keys = *keys;
  setup.clock = options.virtualClock ? detail::MakeVirtualClock(options.startCentiseconds)
                                     : detail::MakeRealClock(OsClock());
  setup.echoToStdout = options.echoToStdout;
  if (options.window) {
    std::string error;
    setup.display = OpenWindow(error);
    if (!setup.display) {
      detail::ReportLine("The window cannot be opened: " + error +
                         "; CARTOON_DISPLAY=none runs without a window");
      Exit(exit_codes::kUnavailable);
    }
  }
  if (!options.record.empty()) {
    std::string error;
    setup.recorder = StartRecorder(options.record, options.readFiles, error);
    if (!setup.recorder) {
      detail::ReportLine("The recording " + options.record + " cannot be written: " + error);
      Exit(exit_codes::kCantCreat);
    }
  }
  detail::StartEmulatedPc(std::move(setup));
}

}  // namespace pc
