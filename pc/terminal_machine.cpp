// The machine of a terminal tool (IMGCONV, ArcMake): the console is standard output, a key
// comes from the terminal or from standard input. The adapter's memory is there for the engine's
// calls, shown nowhere; no tick is ever observed.
#include "clock.h"
#include "host/terminal.h"
#include "keys.h"
#include "machine.h"

namespace pc::detail {

namespace {

class TerminalMachine final : public Machine, private TimeHooks {
 public:
  // embedded: the console writes only to lines, if given, and Exit throws
  // (StartEmbeddedTerminal).
  TerminalMachine(std::unique_ptr<host::Terminal> terminal, std::unique_ptr<Clock> clock,
                  bool embedded, ConsoleLines lines = nullptr)
      : terminal_(std::move(terminal)),
        clock_(std::move(clock)),
        embedded_(embedded),
        lines_(std::move(lines)) {
    clock_->Attach(*this);
  }

  bool Finish() override {
    host::FlushStandardOutput();
    return true;
  }
  bool EndsByThrow() const override { return embedded_; }

  void ConsoleWrite(std::string_view text) override {
    if (!embedded_) {
      host::WriteStandardOutput(text);
    } else if (lines_) {
      line_ += text;
    }
  }

  // A line reaches standard output whole and at once, as DOS wrote it: a tool killed later
  // has told what it did up to then.
  void ConsoleWriteLine(std::string_view text) override {
    ConsoleWrite(text);
    if (embedded_) {
      if (lines_) lines_(line_);
      line_.clear();
      return;
    }
    host::WriteStandardOutput("\n");
    host::FlushStandardOutput();
  }

  std::string ConsoleReadLine() override {
    std::string line;
    for (int c = terminal_->ReadInputByte(); c >= 0 && c != '\n'; c = terminal_->ReadInputByte()) {
      if (c != '\r') line.push_back(static_cast<char>(c));
    }
    return line;
  }

  bool KeyAvailable() override { return false; }

  uint16_t ReadKey() override {
    const int c = terminal_->ReadKeyByte();
    if (c < 0) return 0;  // end of input ends the wait
    const auto ascii = static_cast<uint8_t>(c == '\n' ? kEnterAscii : c);
    // A byte no single US key types comes as it is, without a scan code.
    const uint16_t key = KeyCodeOfCharacter(ascii);
    return key != 0 ? key : ascii;
  }

  uint32_t TickCounter() override { return clock_->Counter(); }
  void WaitForTickAfter(uint32_t counter) override { clock_->PassTick(counter); }
  TimeOfDay GetTimeOfDay() override { return clock_->Now(); }

  void SetVideoMode(uint8_t mode) override { vga_.SetMode(mode); }
  void GraphicsMemoryWritten() override {}

  host::ScreenState Screen() const override {
    host::ScreenState state;
    state.mode = vga_.mode;
    state.graphics = vga_.graphics.data();
    state.dac = vga_.dac.data();
    return state;
  }

  int AddTickObserver(TickObserver) override { return nextObserverId_++; }
  void RemoveTickObserver(int) override {}

 private:
  // Time passes with nothing to show, no keys to deliver and no window to sleep on.
  void TicksCounted() override {}
  void RunOfTicksEnded() override {}
  void Show() override {}
  void CheckIdle() override {}
  bool WaitForEvents(int64_t) override { return false; }

  std::unique_ptr<host::Terminal> terminal_;
  std::unique_ptr<Clock> clock_;
  const bool embedded_;
  ConsoleLines lines_;
  std::string line_;  // the embedded console's line so far
  int nextObserverId_ = 1;
};

// Input that is at its end from the start: a key wait ends at once, as on a closed stdin.
class NoInput final : public host::Terminal {
 public:
  int ReadKeyByte() override { return -1; }
  int ReadInputByte() override { return -1; }
};

}  // namespace

std::unique_ptr<Machine> MakeTerminalMachine() {
  return std::make_unique<TerminalMachine>(host::OsTerminal(), MakeRealClock(host::OsClock()),
                                           false);
}

std::unique_ptr<Machine> MakeEmbeddedTerminalMachine(ConsoleLines lines) {
  return std::make_unique<TerminalMachine>(std::make_unique<NoInput>(),
                                           MakeVirtualClock(12 * 360000), true, std::move(lines));
}

}  // namespace pc::detail
