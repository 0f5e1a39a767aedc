// Start-up of the emulated PC: its settings, its window and its recorder. Kept apart from the
// machine so that the terminal tools never link the backends.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/exit_codes.h"
#include "base/printable.h"
#include "emulated_pc.h"
#include "host/display.h"
#include "host/environment.h"
#include "machine.h"
#include "pc/pc.h"
#include "pc/settings.h"

namespace pc {

namespace {

// The value as every line of ours repeats a user's text: a line feed or an escape shows as '?',
// so the line stays one and cannot drive the terminal.
[[noreturn]] void MalformedSetting(const char* variable, const char* accepts,
                                   std::string_view value) {
  detail::ReportLine(std::string(variable) + " must be " + accepts + ", not \"" +
                     base::Printable(value) + "\"");
  Exit(exit_codes::kUsage);
}

// A recording's name must end in an extension that names a format this build writes. A name
// of a file the program reads is left to the recorder, which refuses it whatever its extension.
void CheckRecordingName(const std::string& path, const std::vector<std::string>& readFiles) {
  const auto format = host::RecordingFormatOf(path);
  if (!format) {
    if (host::NamesAReadFile(path, readFiles)) return;
    const std::string accepts = std::string("a file name ending in ") + host::kRecordingExtensions;
    MalformedSetting("CARTOON_RECORD", accepts.c_str(), path);
  }
  const std::string missing = host::RecordingFormatMissing(*format);
  if (!missing.empty()) {
    detail::ReportLine("CARTOON_RECORD names \"" + base::Printable(path) +
                       "\", a recording this build cannot write: " + missing);
    Exit(exit_codes::kUsage);
  }
}

// A variable that is unset or empty takes its default.
std::string_view Setting(const char* variable) {
  return host::Environment(variable);
}

// A tick of the key script's count, or none when the variable is unset or empty.
std::optional<uint32_t> TickSetting(const char* variable, const char* accepts) {
  const std::string_view text = Setting(variable);
  if (text.empty()) return std::nullopt;
  const auto tick = ParseTickSetting(text);
  if (!tick) MalformedSetting(variable, accepts, text);
  return tick;
}

// The stretch of ticks the recording keeps.
void ReadRecordRange(EmulatedPcOptions& options) {
  const auto from = TickSetting("CARTOON_RECORD_FROM", kTickAccepts);
  const auto to = TickSetting("CARTOON_RECORD_TO", kRecordToAccepts);
  if (from && to && *to < *from) {
    MalformedSetting("CARTOON_RECORD_TO", kRecordToAccepts, Setting("CARTOON_RECORD_TO"));
  }
  options.recordFrom = from.value_or(0);
  options.recordTo = to ? *to : UINT64_MAX;
}

// A display a test keeps a hold of, shown on as the machine's own.
class SharedDisplay final : public host::Display {
 public:
  explicit SharedDisplay(std::shared_ptr<host::Display> display) : display_(std::move(display)) {}
  void Show(const host::ScreenState& screen) override { display_->Show(screen); }
  bool Poll(const std::function<void(uint16_t key)>& pushKey) override {
    return display_->Poll(pushKey);
  }
  void Sleep(int timeoutMs) override { display_->Sleep(timeoutMs); }
  bool HasKeyboard() const override { return display_->HasKeyboard(); }
  void ShowMoment(const host::Moment& moment) override { display_->ShowMoment(moment); }
  std::vector<host::TimeRequest> TakeTimeRequests() override {
    return display_->TakeTimeRequests();
  }

 private:
  std::shared_ptr<host::Display> display_;
};

}  // namespace

void StartEmulatedPc() {
  StartEmulatedPc(std::vector<std::string>{});
}

void StartEmulatedPc(const std::vector<std::string>& readFiles) {
  EmulatedPcOptions options;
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
  ReadRecordRange(options);
  options.pauseAt = TickSetting("CARTOON_PAUSE_AT", kTickAccepts);
  options.recordScale = Setting("CARTOON_RECORD_SCALE");
  StartEmulatedPc(options);
}

void StartEmulatedPc(const EmulatedPcOptions& options) {
  detail::MachineSetup setup;
  const auto keys = ParseKeyScript(options.keys);
  if (!keys) MalformedSetting("CARTOON_KEYS", kKeysAccepts, options.keys);
  setup.keys = *keys;
  host::RecordingScale scale;  // the format's own
  if (!options.recordScale.empty()) {
    const auto parsed = ParseRecordScale(options.recordScale);
    if (!parsed) MalformedSetting("CARTOON_RECORD_SCALE", kRecordScaleAccepts, options.recordScale);
    scale = *parsed;
  }
  if (!options.record.empty()) CheckRecordingName(options.record, options.readFiles);
  setup.echoToStdout = options.echoToStdout;
  setup.recordFrom = options.recordFrom;
  setup.recordTo = options.recordTo;
  if (options.pauseAt) setup.pauseAt = *options.pauseAt;
  setup.wall = options.wallClock ? options.wallClock : host::OsClock();
  setup.watched = options.readFiles;
  if (options.display) {
    setup.display = std::make_unique<SharedDisplay>(options.display);
  } else if (options.window) {
    std::string error;
    setup.display = host::OpenDisplay(
        // The recording is completed; the window, whose connection is gone, is only let go.
        [](const std::string& line) { detail::FinishAndEndAtOnce(line, exit_codes::kUnavailable); },
        error);
    if (!setup.display) {
      detail::ReportLine("The window cannot be opened: " + error +
                         "; CARTOON_DISPLAY=none runs without a window");
      Exit(exit_codes::kUnavailable);
    }
  }
  if (!options.record.empty()) {
    std::string error;
    setup.recorder = host::StartRecorder(options.record, options.readFiles, scale, error);
    if (!setup.recorder) {
      detail::ReportLine("The recording " + options.record + " cannot be written: " + error);
      Exit(exit_codes::kCantCreat);
    }
  }
  // The clock starts once the window is open, which can take a while: tick 0 is the moment the
  // program starts, as a replay of its run has it.
  setup.clock = options.virtualClock ? detail::MakeVirtualClock(options.startCentiseconds)
                                     : detail::MakeRealClock(setup.wall);
  detail::InstallEmulatedPc(std::move(setup));
}

void RunEmulatedPc(const std::vector<std::string>& readFiles, const std::function<void()>& body) {
  StartEmulatedPc(readFiles);
  detail::RunOnEmulatedPc(body);
  Exit(0);
}

void RunEmulatedPc(const EmulatedPcOptions& options, const std::function<void()>& body) {
  StartEmulatedPc(options);
  detail::RunOnEmulatedPc(body);
}

}  // namespace pc
