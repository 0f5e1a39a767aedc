// The emulated PC of `cartoon`: its text screen and BIOS teletype, VGA mode 13h and DAC, BIOS
// keyboard buffer and timer, shown in a window or nowhere, on the clock it was handed.
#include "emulated_pc.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/exit_codes.h"
#include "host/signals.h"
#include "host/terminal.h"
#include "keyboard.h"
#include "keys.h"
#include "machine.h"
#include "teletype.h"

namespace pc::detail {

namespace {

constexpr uint32_t kNoon = 12 * 360000;

class EmulatedPc final : public Machine, private TimeHooks {
 public:
  explicit EmulatedPc(MachineSetup setup)
      : clock_(setup.clock ? std::move(setup.clock) : MakeVirtualClock(kNoon)),
        script_(std::move(setup.keys)),
        idleDeadline_(script_.IdleDeadline(kIdleTickLimit)),
        echoToStdout_(setup.echoToStdout),
        display_(setup.display ? std::move(setup.display) : host::OpenHeadlessDisplay()),
        recorder_(std::move(setup.recorder)) {
    clock_->Attach(*this);
    text_.Clear();
    vga_.LoadTextModeColors();
    if (recorder_) {
      host::Recorder* recorder = recorder_.get();
      AddTickObserver([recorder](const uint8_t* graphics, const uint8_t* dac, uint32_t ticks) {
        recorder->AddFrame(graphics, dac, ticks);
      });
    }
  }

  // The first moment of the machine, once it is the machine of the process: keys of tick 0
  // arrive and the window shows the screen.
  void PowerOn() {
    TicksCounted();
    Show();
  }

  bool Finish() override {
    if (readingLine_ && echoToStdout_) {
      host::WriteStandardOutput(lineEcho_);
      host::WriteStandardOutput("\n");
    }
    readingLine_ = false;
    const bool recorded = !recorder_ || recorder_->Finish();
    observers_.clear();
    recorder_.reset();
    display_ = host::OpenHeadlessDisplay();  // the machine stays usable, headless
    host::FlushStandardOutput();
    return recorded;
  }

  void ConsoleWrite(std::string_view text) override {
    Echo(text);
    for (const char c : Utf8ToCp866(text)) Teletype(vga_, text_, static_cast<uint8_t>(c));
  }

  void ConsoleWriteLine(std::string_view text) override {
    ConsoleWrite(text);
    Echo("\n");
    Teletype(vga_, text_, '\r');
    Teletype(vga_, text_, '\n');
  }

  std::string ConsoleReadLine() override {
    std::string line;
    readingLine_ = true;
    lineEcho_.clear();
    for (;;) {
      const auto ascii = static_cast<uint8_t>(ReadKey() & 0xFF);
      if (ascii == kEnterAscii) break;
      if (ascii == kBackspaceAscii) {
        if (line.empty()) continue;
        line.pop_back();
        // The teletype's backspace only moves the cursor: a blank rubs the character out.
        for (const uint8_t c : {kBackspaceAscii, uint8_t{' '}, kBackspaceAscii}) {
          Teletype(vga_, text_, c);
        }
      } else if (ascii >= ' ' && ascii < 127) {
        line.push_back(static_cast<char>(ascii));
        Teletype(vga_, text_, ascii);
      } else {
        continue;  // other keys do not edit the line
      }
      lineEcho_ = line;
    }
    Teletype(vga_, text_, '\r');
    Teletype(vga_, text_, '\n');
    readingLine_ = false;
    Echo(line + "\n");
    return line;
  }

  bool KeyAvailable() override {
    clock_->Counter();
    return !keys_.Empty();
  }

  uint16_t ReadKey() override {
    for (;;) {
      clock_->Counter();
      if (keys_.Empty()) Show();
      if (!keys_.Empty()) return keys_.Take();
      const std::optional<uint64_t> nextKeyTick = script_.NextTick();
      if (!nextKeyTick && !display_->HasKeyboard()) {
        GiveUp(
            "The key script CARTOON_KEYS has no key left for a key wait, and no window to type "
            "one");
      }
      clock_->PassTimeForKey(nextKeyTick);
    }
  }

  uint32_t TickCounter() override { return clock_->Counter(); }
  void WaitForTickAfter(uint32_t counter) override { clock_->PassTick(counter); }
  TimeOfDay GetTimeOfDay() override { return clock_->Now(); }

  void SetVideoMode(uint8_t mode) override {
    clock_->Counter();
    RunOfTicksEnded();  // a run of ticks in mode 13h ends with the mode
    vga_.SetMode(mode);
    text_.Clear();
  }

  void GraphicsMemoryWritten() override { Show(); }

  host::ScreenState Screen() const override {
    host::ScreenState state;
    state.mode = vga_.mode;
    state.graphics = vga_.graphics.data();
    state.dac = vga_.dac.data();
    state.text = text_.cells.data();
    state.cursorRow = text_.cursorRow;
    state.cursorColumn = text_.cursorColumn;
    return state;
  }

  int AddTickObserver(TickObserver observer) override {
    const int id = nextObserverId_++;
    observers_.emplace(id, std::move(observer));
    return id;
  }

  void RemoveTickObserver(int id) override { observers_.erase(id); }

 private:
  void TicksCounted() override { script_.Deliver(clock_->Elapsed(), keys_); }

  // Hands the run of ticks since the last report to the observers, when it ends in mode 13h.
  void RunOfTicksEnded() override {
    const uint64_t elapsed = clock_->Elapsed();
    const uint64_t ticks = elapsed - reportedElapsed_;
    if (ticks == 0) return;
    reportedElapsed_ = elapsed;
    if (vga_.mode != kGraphicsMode || observers_.empty()) return;
    // Observers may add or remove observers while they are called.
    std::vector<TickObserver> observers;
    for (const auto& entry : observers_) observers.push_back(entry.second);
    for (const auto& observer : observers) {
      observer(vga_.graphics.data(), vga_.dac.data(),
               static_cast<uint32_t>(std::min<uint64_t>(ticks, UINT32_MAX)));
    }
  }

  // Shows the screen and takes the window's keys; a closed window ends the program, and so does
  // an end signal (every wait passes here).
  void Show() override {
    if (const int signal = host::EndSignal()) ExitBySignal(signal);
    display_->Show(Screen());
    if (!display_->Poll([this](uint16_t key) { keys_.Push(key); })) Exit(0);
  }

  // Headless, nothing can end a run that has gone an hour of show time past its last key.
  void CheckIdle() override {
    if (const int signal = host::EndSignal()) ExitBySignal(signal);
    if (!display_->HasKeyboard() && clock_->Elapsed() >= idleDeadline_) {
      GiveUp("No key for " + std::to_string(kIdleTickLimit) +
             " ticks since the last key of CARTOON_KEYS, and no window to type one: giving up");
    }
  }

  bool WaitForEvents(int64_t microseconds) override {
    if (!display_->HasKeyboard()) return false;
    display_->Sleep(static_cast<int>((microseconds + 999) / 1000));
    return true;
  }

  [[noreturn]] void GiveUp(const std::string& line) {
    Finish();
    ReportLine(line);
    Exit(exit_codes::kTimedOut);
  }

  void Echo(std::string_view text) const {
    if (!echoToStdout_) return;
    // Standard output's lines end with "\n": the carriage returns of the PC's line ends go.
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
      if (i == text.size() || text[i] == '\r') {
        host::WriteStandardOutput(text.substr(start, i - start));
        start = i + 1;
      }
    }
  }

  std::unique_ptr<Clock> clock_;
  KeyBuffer keys_;
  KeyScript script_;
  uint64_t idleDeadline_;  // headless: elapsed ticks that end the run
  uint64_t reportedElapsed_ = 0;
  bool echoToStdout_;
  TextScreen text_;
  std::unique_ptr<host::Display> display_;
  std::unique_ptr<host::Recorder> recorder_;
  std::map<int, TickObserver> observers_;
  int nextObserverId_ = 1;
  bool readingLine_ = false;
  std::string lineEcho_;  // the line being read, copied to standard output when it ends
};

}  // namespace

void InstallEmulatedPc(MachineSetup setup) {
  host::CatchEndSignals();
  auto machine = std::make_unique<EmulatedPc>(std::move(setup));
  EmulatedPc& pc = *machine;
  InstallMachine(std::move(machine));
  pc.PowerOn();
}

}  // namespace pc::detail
