// The emulated PC of `cartoon`: its text screen and BIOS teletype, VGA mode 13h and DAC, BIOS
// keyboard buffer and timer, shown in a window or nowhere, on the clock it was handed.
//
// A run is a timeline: the time of day it started at and the keys the PC received with their
// ticks. In a window the user can pause its time and move it: a move stops the program inside a
// wait (RunAgain unwinds it), starts it again on a fresh machine and replays the timeline on the
// virtual clock up to the tick asked for, showing, recording and echoing nothing on the way;
// from there the show goes on at the wall clock's pace. When the archive the show is read from
// changes, a copy of the process plays the run on it first (a trial); an archive the program
// plays to its end is then played from the same tick, and one it refuses leaves the show as it
// was.
#include "emulated_pc.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "base/exit_codes.h"
#include "host/child.h"
#include "host/file_watch.h"
#include "host/signals.h"
#include "host/terminal.h"
#include "keyboard.h"
#include "keys.h"
#include "machine.h"
#include "teletype.h"

namespace pc::detail {

namespace {

constexpr uint32_t kNoon = 12 * 360000;
// A step of a second moves by the ticks that begin within it: 18 of the timer's 18.2 a second.
constexpr int64_t kTicksPerSecondStep = kTimerHz / kTimerDivisor;
// How long a paused PC sleeps on its display between looks at the time controls; the display
// wakes it at once for an event.
constexpr int kHoldSleepMs = 250;
// How often the archive is looked at; a change must stand still from one look to the next.
constexpr int64_t kArchiveLookMicroseconds = 250000;
// A trial plays this far past the run's moment and its last key, answering every key wait with
// Enter: further than the whole show lasts, so that every picture it reads is read.
constexpr uint64_t kTrialTicks = 4096;
// How long the show waits for a trial's verdict.
constexpr int kTrialMs = 20000;

// Thrown from inside a wait to stop the program's run, so that RunOnEmulatedPc starts it again;
// nothing of the program's knows it or catches it.
struct RunAgain {};

// A word for the shell as it stands, quoted when it holds anything the shell would read.
std::string ShellWord(const std::string& word) {
  const bool plain = std::all_of(word.begin(), word.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view(",:._@/+=-").find(c) != std::string_view::npos;
  });
  if (plain) return word;
  std::string quoted = "'";
  for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

class EmulatedPc;
EmulatedPc* current = nullptr;  // the machine InstallEmulatedPc made last, while it lives

class EmulatedPc final : public Machine, private TimeHooks {
 public:
  explicit EmulatedPc(MachineSetup setup)
      : clock_(setup.clock ? std::move(setup.clock) : MakeVirtualClock(kNoon)),
        start_(clock_->StartCentiseconds()),
        script_(std::move(setup.keys)),
        idleDeadline_(script_.IdleDeadline(kIdleTickLimit)),
        echoToStdout_(setup.echoToStdout),
        display_(setup.display ? std::move(setup.display) : host::OpenHeadlessDisplay()),
        recorder_(std::move(setup.recorder)),
        recordFrom_(setup.recordFrom),
        recordTo_(setup.recordTo),
        wall_(setup.wall ? std::move(setup.wall) : std::shared_ptr<host::Clock>(host::OsClock())),
        watched_(std::move(setup.watched)) {
    if (setup.pauseAt && display_->HasKeyboard()) {
      // The first run is already a replay, on the virtual clock of the same start.
      clock_ = MakeVirtualClock(start_);
      target_ = *setup.pauseAt;
      holdOnArrival_ = true;
    }
    clock_->Attach(*this);
    text_.Clear();
    vga_.LoadTextModeColors();
    if (display_->HasKeyboard()) std::tie(archive_, stamp_) = WatchedArchive();
    current = this;
  }

  ~EmulatedPc() override {
    if (current == this) current = nullptr;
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
    lastLine_ = text;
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
    Sees();
    return !keys_.Empty();
  }

  uint16_t ReadKey() override {
    bool waited = false;
    for (;;) {
      clock_->Counter();
      if (keys_.Empty()) Show();
      const std::optional<uint64_t> nextKeyTick = script_.NextTick();
      // A clock that stands still for the keyboard lets a typed key in at once.
      if (keys_.Empty() && !nextKeyTick && !clock_->Paced() && !typed_.empty()) {
        EnterTyped(clock_->Elapsed());
      }
      // A trial answers a key wait that no key would end with Enter, to go on to the show's end.
      if (keys_.Empty() && !nextKeyTick && trial_) keys_.Push(KeyCodeOfCharacter(kEnterAscii));
      if (!keys_.Empty()) {
        if (!waited) Sees();
        waitEnd_ = clock_->Elapsed();
        return keys_.Take();
      }
      if (!nextKeyTick && !display_->HasKeyboard()) {
        GiveUp(
            "The key script CARTOON_KEYS has no key left for a key wait, and no window to type "
            "one");
      }
      AtMoment();
      waited = true;
      if (target_) {
        // A replay jumps to the next key or to its end, whichever comes first.
        clock_->PassTimeForKey(std::min(script_.NextTick().value_or(*target_), *target_));
      } else {
        clock_->PassTimeForKey(script_.NextTick());
      }
    }
  }

  uint32_t TickCounter() override {
    const uint32_t counter = clock_->Counter();
    Sees();
    return counter;
  }

  void WaitForTickAfter(uint32_t counter) override {
    if (clock_->Counter() == counter) AtMoment();  // time is to pass: this tick's frame is whole
    const uint64_t before = waitEnd_;
    clock_->PassTick(counter);
    waitEnd_ = clock_->Elapsed();
    // The virtual clock lets exactly one tick pass here: a slower wait leaves the timeline.
    if (waitEnd_ > before + 1) diverged_ = true;
  }

  TimeOfDay GetTimeOfDay() override {
    const TimeOfDay now = clock_->Now();
    Sees();
    return now;
  }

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

  // A replay that ends before its tick (the program's run is over sooner) goes to the last
  // moment the program waited at instead: the run's last frame.
  void BeforeExit(int code) override {
    if (trial_) {
      EndTrial(code == 0
                   ? std::string("ok")
                   : "no:" + (lastLine_.empty() ? "it ends with exit code " + std::to_string(code)
                                                : lastLine_));
    }
    if (!restartable_ || !target_) return;
    move_ = Move{lastWait_, true, false};
    throw RunAgain{};
  }

  // RunOnEmulatedPc's side.
  void MakeRestartable() { restartable_ = true; }
  bool Restartable() const { return restartable_; }
  // The run stopped by RunAgain starts again on a fresh machine, to be replayed up to the moment
  // asked for; the display, the recorder, the timeline and what the run has reached stay.
  void StartAgain() {
    const Move move = move_.value_or(Move{});
    move_.reset();
    vga_ = VgaAdapter{};
    vga_.LoadTextModeColors();
    text_.Clear();
    keys_ = KeyBuffer{};
    typed_.clear();
    readingLine_ = false;
    lineEcho_.clear();
    lastLine_.clear();
    observers_.clear();
    script_.Rewind();
    clock_ = MakeVirtualClock(start_);
    clock_->Attach(*this);
    reportedElapsed_ = 0;
    waitEnd_ = 0;
    lastWait_ = 0;
    diverged_ = false;
    paused_ = false;
    pauseAsked_ = false;
    target_ = move.tick;
    holdOnArrival_ = move.hold;
    if (move.back) replaceOnType_ = true;
    PowerOn();
  }

 private:
  // A move the user asked for: RunAgain is on its way.
  struct Move {
    uint64_t tick = 0;
    bool hold = true;   // paused once there
    bool back = false;  // before the tick the run stood at
  };

  void TicksCounted() override {
    const uint64_t elapsed = clock_->Elapsed();
    script_.Deliver(elapsed, keys_);
    if (!typed_.empty() && elapsed > typedAt_) EnterTyped(elapsed);
  }

  // Keys typed on the display enter the buffer and the timeline together, when the count of ticks
  // grows (as a scripted key of that tick would), so that a replay sees them where the run did.
  void EnterTyped(uint64_t elapsed) {
    for (const uint16_t key : typed_) {
      script_.Typed(elapsed, key, replaceOnType_, keys_);
      replaceOnType_ = false;
    }
    typed_.clear();
    keysText_.reset();
    TellMoment();
  }

  // Hands the run of ticks since the last report to the recorder (the part of it in the recorded
  // range) and to the observers, when it ends in mode 13h. A replay reports nothing.
  void RunOfTicksEnded() override {
    const uint64_t elapsed = clock_->Elapsed();
    const uint64_t begin = reportedElapsed_;
    if (elapsed == begin) return;
    reportedElapsed_ = elapsed;
    if (target_) return;
    furthest_ = std::max(furthest_, elapsed);
    if (vga_.mode != kGraphicsMode) return;
    const uint64_t from = std::max(begin, recordFrom_);
    const uint64_t to = std::min(elapsed, recordTo_ == UINT64_MAX ? recordTo_ : recordTo_ + 1);
    if (recorder_ && from < to) {
      recorder_->AddFrame(vga_.graphics.data(), vga_.dac.data(),
                          static_cast<uint32_t>(std::min<uint64_t>(to - from, UINT32_MAX)));
    }
    if (observers_.empty()) return;
    // Observers may add or remove observers while they are called.
    std::vector<TickObserver> observers;
    for (const auto& entry : observers_) observers.push_back(entry.second);
    for (const auto& observer : observers) {
      observer(vga_.graphics.data(), vga_.dac.data(),
               static_cast<uint32_t>(std::min<uint64_t>(elapsed - begin, UINT32_MAX)));
    }
  }

  // Shows the screen and takes the window's keys and its time controls; a closed window ends the
  // program, and so does an end signal (every wait passes here). A replay shows nothing.
  void Show() override {
    if (const int signal = host::EndSignal()) ExitBySignal(signal);
    if (target_) return;
    display_->Show(Screen());
    if (!display_->Poll([this](uint16_t key) { Typed(key); })) Exit(0);
    TellMoment();
    TakeTimeRequests();
    CheckArchive();
  }

  // Headless, nothing can end a run that has gone an hour of show time past its last key.
  void CheckIdle() override {
    if (const int signal = host::EndSignal()) ExitBySignal(signal);
    if (trial_) return;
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

  // A key from the display: none reaches a paused PC.
  void Typed(uint16_t key) {
    if (paused_) return;
    if (typed_.empty()) typedAt_ = clock_->Elapsed();
    typed_.push_back(key);
  }

  // The program looks at the time or the keyboard: on a paced clock, a look after ticks passed
  // outside a wait sees what the virtual clock's replay would not.
  void Sees() {
    if (clock_->Paced() && clock_->Elapsed() != waitEnd_) diverged_ = true;
  }

  // Time is about to pass in a wait: the moment a replay arrives at and a pause holds.
  void AtMoment() {
    lastWait_ = clock_->Elapsed();
    if (target_) {
      if (lastWait_ >= *target_ && trial_) EndTrial("ok");
      if (lastWait_ >= *target_) Arrive();
    } else if (pauseAsked_) {
      Hold(false);
    }
  }

  // The replay is where it was asked to be: from here the show goes on at the wall clock's pace,
  // shown, recorded and paused when asked to be.
  void Arrive() {
    target_.reset();
    const uint64_t tick = clock_->Elapsed();
    clock_ = MakeRealClockFrom(wall_, start_, tick);
    clock_->Attach(*this);
    reportedElapsed_ = tick;
    waitEnd_ = tick;
    diverged_ = false;
    furthest_ = std::max(furthest_, tick);
    display_->Show(Screen());
    ReportMoment();
    if (holdOnArrival_) {
      Hold(true);
    } else {
      TellMoment();
    }
  }

  // Paused: the tick counter stands still and no key reaches the PC, while the display still
  // draws and takes its own keys. A run that has left its timeline is replayed to this tick
  // first, so that what is shown is what its settings play.
  void Hold(bool reported) {
    pauseAsked_ = false;
    if (diverged_ && restartable_) MoveTo(clock_->Elapsed(), true);
    paused_ = true;
    if (!reported) ReportMoment();
    TellMoment();
    while (paused_) {
      if (const int signal = host::EndSignal()) ExitBySignal(signal);
      display_->Show(Screen());
      display_->Sleep(kHoldSleepMs);
      if (!display_->Poll([this](uint16_t key) { Typed(key); })) Exit(0);
      TakeTimeRequests();
      CheckArchive();
    }
    clock_->Resume();
    TellMoment();
  }

  // The display's time controls since the last look, taken in their order.
  void TakeTimeRequests() {
    const std::vector<host::TimeRequest> requests = display_->TakeTimeRequests();
    if (requests.empty()) return;
    const uint64_t now = clock_->Elapsed();
    bool paused = paused_ || pauseAsked_;
    std::optional<uint64_t> target;
    auto by = [&](int64_t ticks) {
      const auto from = static_cast<int64_t>(target.value_or(now));
      target = static_cast<uint64_t>(std::max<int64_t>(0, from + ticks));
    };
    for (const host::TimeRequest& request : requests) {
      switch (request.kind) {
        case host::TimeRequest::Kind::kTogglePause:
          paused = !paused;
          break;
        case host::TimeRequest::Kind::kPause:
          paused = true;
          break;
        case host::TimeRequest::Kind::kPlay:
          paused = false;
          break;
        case host::TimeRequest::Kind::kStepFrames:
          by(request.amount);
          paused = true;
          break;
        case host::TimeRequest::Kind::kStepSeconds:
          by(request.amount * kTicksPerSecondStep);
          paused = true;
          break;
        case host::TimeRequest::Kind::kMoveTo:
          target = static_cast<uint64_t>(std::max<int64_t>(0, request.amount));
          break;
      }
    }
    if (target && restartable_) MoveTo(*target, paused);
    if (paused_) {
      paused_ = paused;  // false: the hold ends and the show plays on
    } else {
      pauseAsked_ = paused;
    }
  }

  [[noreturn]] void MoveTo(uint64_t tick, bool hold) {
    move_ = Move{tick, hold, tick < clock_->Elapsed()};
    throw RunAgain{};
  }

  const std::string& KeysText() {
    if (!keysText_) keysText_ = KeyScriptText(script_.Keys());
    return *keysText_;
  }

  // Tells the display the moment, when it has changed; a display without a keyboard may still
  // watch the run go (the page's recorder tells its progress by it).
  void TellMoment() {
    const uint64_t tick = clock_->Elapsed();
    if (told_ && tick == toldTick_ && paused_ == toldPaused_ && keysText_) return;
    told_ = true;
    toldTick_ = tick;
    toldPaused_ = paused_;
    host::Moment moment;
    moment.paused = paused_;
    moment.tick = tick;
    moment.furthest = std::max(furthest_, tick);
    moment.clock = VirtualClockSetting(start_);
    moment.keys = KeysText();
    moment.note = note_;
    display_->ShowMoment(moment);
  }

  // The first of the files the show may be read from that stands, and its stamp.
  std::pair<std::string, std::optional<host::FileStamp>> WatchedArchive() const {
    for (const std::string& path : watched_) {
      if (path.empty()) continue;
      if (auto stamp = host::StampOf(path)) return {path, stamp};
    }
    return {watched_.empty() ? std::string() : watched_.front(), std::nullopt};
  }

  // Looks at the archive now and then. A change that has stood still since the last look, with
  // no writer holding the archive's lock, is tried in a copy of the process; the program played
  // to its end on it, the show plays it from the same tick, paused if it was.
  void CheckArchive() {
    if (!restartable_ || trial_ || watched_.empty() || !display_->HasKeyboard()) return;
    const int64_t now = wall_->LocalMicrosecondsOfDay();
    if (now >= lastLook_ && now - lastLook_ < kArchiveLookMicroseconds) return;
    lastLook_ = now;
    const auto [path, stamp] = WatchedArchive();
    if (path == archive_ && stamp == stamp_) {
      seen_.reset();
      return;
    }
    const Seen seen{path, stamp};
    if (seen_ != seen || (stamp && host::HeldByAWriter(path))) {
      seen_ = seen;
      return;
    }
    seen_.reset();
    archive_ = path;
    stamp_ = stamp;
    host::Child child;
    if (!child.Fork()) return;
    if (child.InChild()) BecomeTrial(child);
    const std::optional<std::string> verdict = child.Wait(kTrialMs);
    if (verdict && *verdict == "ok") {
      note_.clear();
      told_ = false;
      MoveTo(clock_->Elapsed(), paused_ || pauseAsked_);
    }
    const std::string why = !verdict                        ? "its trial did not end"
                            : verdict->rfind("no:", 0) == 0 ? verdict->substr(3)
                                                            : *verdict;
    note_ = path + " not played: " + why;
    ReportLine("The archive " + path + " has changed but cannot be played (" + why +
               "): the show goes on as it was");
    told_ = false;
    TellMoment();
  }

  // In the copy of the process: the run is played again on the changed archive, with nothing
  // shown, recorded or echoed, the window and the recording left as the process has them, until
  // the program ends or has gone well past the moment and the last key.
  [[noreturn]] void BecomeTrial(const host::Child& child) {
    trial_ = true;
    trialChild_ = child;
    (void)display_.release();
    display_ = host::OpenHeadlessDisplay();
    (void)recorder_.release();
    echoToStdout_ = false;
    const auto& keys = script_.Keys();
    const uint64_t last = keys.empty() ? 0 : keys.back().tick;
    move_ = Move{std::max<uint64_t>(clock_->Elapsed(), last) + kTrialTicks, false, false};
    throw RunAgain{};
  }

  [[noreturn]] void EndTrial(const std::string& verdict) { trialChild_.Report(verdict); }

  // One line on standard error with the settings that play this moment headless, as they stand
  // before the program's name on a shell's line: its frame recorded alone.
  void ReportMoment() {
    const std::string tick = std::to_string(clock_->Elapsed());
    ReportLine("CARTOON_DISPLAY=none CARTOON_CLOCK=" + VirtualClockSetting(start_) +
               " CARTOON_KEYS=" + ShellWord(KeysText()) + " CARTOON_RECORD=tick-" + tick +
               ".gif CARTOON_RECORD_FROM=" + tick + " CARTOON_RECORD_TO=" + tick);
  }

  [[noreturn]] void GiveUp(const std::string& line) {
    Finish();
    ReportLine(line);
    Exit(exit_codes::kTimedOut);
  }

  // The console's copy on standard output. A replay writes only what the run had not written
  // before: what comes after the last tick it was written at.
  void Echo(std::string_view text) {
    if (!echoToStdout_) return;
    const auto elapsed = static_cast<int64_t>(clock_->Elapsed());
    if (target_ && elapsed <= echoedTo_) return;
    echoedTo_ = std::max(echoedTo_, elapsed);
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
  uint32_t start_;  // the time of day a virtual clock replays the run from
  KeyBuffer keys_;
  KeyScript script_;       // the timeline's keys
  uint64_t idleDeadline_;  // headless: elapsed ticks that end the run
  uint64_t reportedElapsed_ = 0;
  bool echoToStdout_;
  TextScreen text_;
  std::unique_ptr<host::Display> display_;
  std::unique_ptr<host::Recorder> recorder_;
  uint64_t recordFrom_;
  uint64_t recordTo_;
  std::shared_ptr<host::Clock> wall_;
  std::map<int, TickObserver> observers_;
  int nextObserverId_ = 1;
  bool readingLine_ = false;
  std::string lineEcho_;  // the line being read, copied to standard output when it ends

  // The time in the user's hands.
  bool restartable_ = false;        // RunOnEmulatedPc runs the program: it can be run again
  std::optional<uint64_t> target_;  // replaying up to this tick
  bool holdOnArrival_ = false;
  bool paused_ = false;
  bool pauseAsked_ = false;      // the pause comes at the next wait
  bool replaceOnType_ = false;   // a move went back: a typed key drops the keys still to come
  bool diverged_ = false;        // the run is no longer what its timeline replays
  std::optional<Move> move_;     // the move RunAgain is on its way for
  uint64_t waitEnd_ = 0;         // the tick the last wait ended at
  uint64_t lastWait_ = 0;        // the tick the program last waited for time to pass at
  uint64_t furthest_ = 0;        // the furthest tick the run has played
  int64_t echoedTo_ = -1;        // the last tick the console's copy was written at
  std::vector<uint16_t> typed_;  // keys typed since the count of ticks last grew
  uint64_t typedAt_ = 0;         // the tick the first of them was typed at
  std::optional<std::string> keysText_;  // the timeline's key script, when it is up to date
  // The archive the show was last played from, and the trial of a changed one.
  std::vector<std::string> watched_;  // where the program may read it from, in its order
  std::string archive_;
  std::optional<host::FileStamp> stamp_;
  struct Seen {
    std::string path;
    std::optional<host::FileStamp> stamp;
    bool operator==(const Seen&) const = default;
  };
  std::optional<Seen> seen_;  // a change seen at the last look
  int64_t lastLook_ = -kArchiveLookMicroseconds;
  std::string note_;      // why a changed archive was not played
  std::string lastLine_;  // the last line on the console: an error's message
  bool trial_ = false;    // this is the copy that tries a changed archive
  host::Child trialChild_;
  bool told_ = false;  // the display has been told a moment
  uint64_t toldTick_ = 0;
  bool toldPaused_ = false;
};

}  // namespace

void InstallEmulatedPc(MachineSetup setup) {
  host::CatchEndSignals();
  auto machine = std::make_unique<EmulatedPc>(std::move(setup));
  EmulatedPc& pc = *machine;
  InstallMachine(std::move(machine));
  pc.PowerOn();
}

void RunOnEmulatedPc(const std::function<void()>& body) {
  EmulatedPc* const machine = current;
  if (machine == nullptr) {
    body();
    return;
  }
  machine->MakeRestartable();
  bool again = false;
  for (;;) {
    try {
      if (again) machine->StartAgain();
      body();
      // A replay that finds the run over before its tick goes to the run's last frame instead.
      machine->BeforeExit(0);
      return;
    } catch (const RunAgain&) {
      again = true;
    }
  }
}

}  // namespace pc::detail
