// The machine of the process: the terminal tools' console, or the emulated PC of `cartoon` with
// its text screen and BIOS teletype, VGA mode 13h and DAC, BIOS keyboard buffer and timer.
#include "platform/pc.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "platform/font.h"
#include "platform/host.h"
#include "platform/keys.h"
#include "platform/machine.h"

namespace pc {

namespace {

constexpr int kTextColumns = 80;
constexpr int kTextRows = 25;
// In mode 13h the teletype draws 8 x 8 glyphs: 40 columns of 25 rows.
constexpr int kGlyphSize = 8;
constexpr int kGraphicsColumns = kScreenWidth / kGlyphSize;
// Space in the CRT's default attribute 7 (light grey on black), as a mode set leaves the cells.
constexpr uint16_t kBlankCell = 0x0720;
// The teletype's colour in mode 13h: 7, the default attribute's foreground; the rest of the
// cell is colour 0.
constexpr uint8_t kTeletypeColor = 7;
// The BIOS buffer has 16 slots and keeps one free to tell full from empty: 15 keys; further keys
// are dropped.
constexpr size_t kKeyBufferSize = 15;
// A headless run gives up after an hour of show time (65536 ticks) without a scripted key.
constexpr uint64_t kIdleTickLimit = 65536;
constexpr int64_t kMicrosecondsPerDay = 86400LL * 1000000;
constexpr uint32_t kCentisecondsPerDay = 24 * 360000;
// The 16 colours of the text mode, as the DAC holds them after a mode set.
constexpr std::array<uint8_t, 48> kTextColors = {
    0,  0,  0,  0,  0,  42, 0,  42, 0,  0,  42, 42, 42, 0,  0,  42, 0,  42, 42, 21, 0,  42, 42, 42,
    21, 21, 21, 21, 21, 63, 21, 63, 21, 21, 63, 63, 63, 21, 21, 63, 21, 63, 63, 63, 21, 63, 63, 63};

struct Machine {
  bool emulated = false;  // false: a terminal tool
  bool echoToStdout = true;

  uint8_t mode = kTextMode;
  std::array<uint16_t, kTextColumns * kTextRows> text{};
  std::array<uint8_t, kGraphicsMemorySize> graphics{};
  std::array<uint8_t, 256 * 3> dac{};
  int cursorRow = 0;
  int cursorColumn = 0;

  std::array<uint16_t, kKeyBufferSize> keys{};  // ring buffer
  size_t keyHead = 0;
  size_t keyCount = 0;

  bool virtualClock = true;
  uint32_t startCentiseconds = 0;
  uint32_t startCounter = 0;  // counter at start-up: tick 0 of the key script
  uint64_t elapsed = 0;       // ticks since start-up
  uint32_t lastCounter = 0;   // real clock: the counter when last read
  uint64_t reportedElapsed = 0;

  std::vector<ScriptedKey> script;
  size_t nextScripted = 0;
  uint64_t idleDeadline = kIdleTickLimit;  // headless: elapsed ticks that end the run

  std::unique_ptr<Display> display;
  std::unique_ptr<Recorder> recorder;
  std::map<int, TickObserver> observers;
  int nextObserverId = 1;

  bool readingLine = false;
  std::string lineEcho;  // the line being read, copied to standard output when it ends
};

std::unique_ptr<Machine>& TheMachine() {
  static std::unique_ptr<Machine> machine;
  return machine;
}

Machine& M() {
  auto& machine = TheMachine();
  if (!machine) machine = std::make_unique<Machine>();
  return *machine;
}

// Completes the recording and closes the window; the machine stays usable headless.
void FinishMachine() {
  auto& machine = TheMachine();
  if (!machine) return;
  if (machine->readingLine && machine->echoToStdout) {
    std::fwrite(machine->lineEcho.data(), 1, machine->lineEcho.size(), stdout);
    std::fputc('\n', stdout);
  }
  machine->readingLine = false;
  if (machine->recorder) machine->recorder->Finish();
  machine->observers.clear();
  machine->recorder.reset();
  machine->display.reset();
  std::fflush(stdout);
}

// ---------------------------------------------------------------------------------------------
// Code page 866.

// Unicode of the characters 80h-FFh.
constexpr std::array<char16_t, 128> kCp866High = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B,
    0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433,
    0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B,
    0x044C, 0x044D, 0x044E, 0x044F, 0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0};

uint8_t ToCp866(char32_t c) {
  if (c < 0x80) return static_cast<uint8_t>(c);
  for (size_t i = 0; i < kCp866High.size(); ++i) {
    if (kCp866High[i] == c) return static_cast<uint8_t>(0x80 + i);
  }
  return '?';
}

// Decodes UTF-8 into code page 866; a character code page 866 lacks, or a malformed sequence,
// becomes "?".
std::string Utf8ToCp866(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<uint8_t>(text[i]);
    const size_t length = lead < 0x80    ? 1
                          : lead >= 0xF0 ? 4
                          : lead >= 0xE0 ? 3
                          : lead >= 0xC0 ? 2
                                         : 0;
    char32_t c = length == 1   ? lead
                 : length == 2 ? lead & 0x1Fu
                 : length == 3 ? lead & 0x0Fu
                               : lead & 0x07u;
    bool valid = length != 0 && i + length <= text.size();
    for (size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<uint8_t>(text[i + k]);
      valid = (next & 0xC0) == 0x80;
      c = (c << 6) | (next & 0x3Fu);
    }
    // An over-long form of an ASCII character could smuggle a control code in.
    if (length > 1 && c < 0x80) valid = false;
    out.push_back(static_cast<char>(valid ? ToCp866(c) : '?'));
    i += valid ? length : 1;
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// The screen and the BIOS teletype.

ScreenState State(const Machine& m) {
  ScreenState state;
  state.mode = m.mode;
  state.graphics = m.graphics.data();
  state.dac = m.dac.data();
  state.text = m.text.data();
  state.cursorRow = m.cursorRow;
  state.cursorColumn = m.cursorColumn;
  return state;
}

void KeyIntoBuffer(Machine& m, uint16_t key) {
  if (m.keyCount == kKeyBufferSize) return;
  m.keys[(m.keyHead + m.keyCount) % kKeyBufferSize] = key;
  ++m.keyCount;
}

// Shows the screen and takes the window's keys; a closed window ends the program.
void Refresh(Machine& m) {
  if (!m.display) return;
  m.display->Show(State(m));
  if (!m.display->Poll([&m](uint16_t key) { KeyIntoBuffer(m, key); })) Exit(0);
}

void ScrollUp(Machine& m) {
  if (m.mode == kGraphicsMode) {
    constexpr size_t kRowBytes = kScreenWidth * kGlyphSize;
    std::memmove(m.graphics.data(), m.graphics.data() + kRowBytes, m.graphics.size() - kRowBytes);
    std::fill(m.graphics.end() - kRowBytes, m.graphics.end(), uint8_t{0});
  } else {
    std::copy(m.text.begin() + kTextColumns, m.text.end(), m.text.begin());
    std::fill(m.text.end() - kTextColumns, m.text.end(), kBlankCell);
  }
}

void LineFeed(Machine& m) {
  if (++m.cursorRow == kTextRows) {
    ScrollUp(m);
    m.cursorRow = kTextRows - 1;
  }
}

void DrawGlyph(Machine& m, uint8_t code) {
  const uint8_t* glyph = Glyph8x8(code);
  uint8_t* cell =
      m.graphics.data() + (m.cursorRow * kGlyphSize * kScreenWidth) + m.cursorColumn * kGlyphSize;
  for (int y = 0; y < kGlyphSize; ++y, cell += kScreenWidth) {
    for (int x = 0; x < kGlyphSize; ++x) {
      cell[x] = (glyph[y] & (0x80 >> x)) ? kTeletypeColor : uint8_t{0};
    }
  }
}

// One character through the BIOS teletype (interrupt 10h function 0Eh): bell, backspace, line
// feed and carriage return move the cursor; anything else is drawn and the cursor advances,
// wrapping at the end of the row and scrolling at the bottom of the screen.
void Teletype(Machine& m, uint8_t code) {
  switch (code) {
    case 7:  // the bell sounds and writes nothing
      return;
    case kBackspaceAscii:
      if (m.cursorColumn > 0) --m.cursorColumn;
      return;
    case '\n':
      LineFeed(m);
      return;
    case '\r':
      m.cursorColumn = 0;
      return;
    default:
      break;
  }
  const int columns = m.mode == kGraphicsMode ? kGraphicsColumns : kTextColumns;
  if (m.mode == kGraphicsMode) {
    DrawGlyph(m, code);
  } else {
    // The teletype writes the character and keeps the cell's attribute.
    uint16_t& cell = m.text[m.cursorRow * kTextColumns + m.cursorColumn];
    cell = static_cast<uint16_t>((cell & 0xFF00) | code);
  }
  if (++m.cursorColumn == columns) {
    m.cursorColumn = 0;
    LineFeed(m);
  }
}

void EchoToStdout(const Machine& m, std::string_view text) {
  if (!m.echoToStdout) return;
  // Standard output's lines end with "\n": the carriage returns of the PC's line ends go.
  for (const char c : text) {
    if (c != '\r') std::fputc(c, stdout);
  }
}

// ---------------------------------------------------------------------------------------------
// The clock.

uint32_t CounterAtMicroseconds(int64_t microsecondsOfDay) {
  // floor(t * 1193182 / 65536) with t in microseconds; fits 64 bits for a whole day.
  const auto ticks =
      static_cast<uint64_t>(microsecondsOfDay) * kTimerHz / (kTimerDivisor * 1000000ULL);
  return static_cast<uint32_t>(ticks % kTicksPerDay);
}

uint32_t CounterAtCentiseconds(uint32_t centiseconds) {
  return static_cast<uint32_t>(static_cast<uint64_t>(centiseconds) * kTimerHz /
                               (kTimerDivisor * 100ULL));
}

uint32_t VirtualCounter(const Machine& m) {
  return static_cast<uint32_t>((m.startCounter + m.elapsed) % kTicksPerDay);
}

// Scripted keys whose tick the clock has reached enter the buffer.
void DeliverScriptedKeys(Machine& m) {
  while (m.nextScripted < m.script.size() && m.script[m.nextScripted].tick <= m.elapsed) {
    KeyIntoBuffer(m, m.script[m.nextScripted].key);
    ++m.nextScripted;
  }
}

// The real clock: reads the wall clock and counts the ticks since the last reading.
uint32_t ReadRealClock(Machine& m) {
  const uint32_t counter = CounterAtMicroseconds(host::LocalMicrosecondsOfDay());
  uint64_t passed = (counter + kTicksPerDay - m.lastCounter) % kTicksPerDay;
  // A wall clock set back (or forward by more than an hour) counts as one tick, not a day.
  if (passed > kIdleTickLimit) passed = 1;
  m.elapsed += passed;
  m.lastCounter = counter;
  DeliverScriptedKeys(m);
  return counter;
}

uint32_t Counter(Machine& m) {
  if (!m.emulated) return CounterAtMicroseconds(host::LocalMicrosecondsOfDay());
  return m.virtualClock ? VirtualCounter(m) : ReadRealClock(m);
}

// Hands the run of ticks since the last report to the observers, when it ends in mode 13h.
void ReportTicks(Machine& m) {
  const uint64_t ticks = m.elapsed - m.reportedElapsed;
  if (ticks == 0) return;
  m.reportedElapsed = m.elapsed;
  if (m.mode != kGraphicsMode || m.observers.empty()) return;
  // Observers may add or remove observers while they are called.
  std::vector<TickObserver> observers;
  for (const auto& entry : m.observers) observers.push_back(entry.second);
  for (const auto& observer : observers) {
    observer(m.graphics.data(), m.dac.data(),
             static_cast<uint32_t>(std::min<uint64_t>(ticks, UINT32_MAX)));
  }
}

[[noreturn]] void GiveUp(const std::string& line) {
  FinishMachine();
  detail::ReportLine(line);
  Exit(124);
}

// Headless, nothing can end a run that has gone an hour of show time past its last key.
void CheckIdle(const Machine& m) {
  if (!m.display && m.elapsed >= m.idleDeadline) {
    GiveUp("No key for " + std::to_string(kIdleTickLimit) +
           " ticks since the last key of CARTOON_KEYS, and no window to type one: giving up");
  }
}

void AdvanceVirtual(Machine& m, uint64_t ticks) {
  m.elapsed += ticks;
  DeliverScriptedKeys(m);
  ReportTicks(m);
  Refresh(m);
  CheckIdle(m);
}

// Real clock: sleeps until the counter has moved on from counter.
void SleepPastTick(Machine& m, uint32_t counter) {
  for (;;) {
    Refresh(m);
    const int64_t now = host::LocalMicrosecondsOfDay();
    if (CounterAtMicroseconds(now) != counter) break;
    // Capped, so that a wall clock set back is seen within a tick.
    const int64_t wait = std::clamp<int64_t>(detail::MicrosecondsToNextTick(now), 1, 60000);
    if (m.display) {
      m.display->Sleep(static_cast<int>((wait + 999) / 1000));
    } else {
      host::SleepMicroseconds(wait);
    }
  }
  ReadRealClock(m);
  ReportTicks(m);
  CheckIdle(m);
}

uint16_t TakeKey(Machine& m) {
  const uint16_t key = m.keys[m.keyHead];
  m.keyHead = (m.keyHead + 1) % kKeyBufferSize;
  --m.keyCount;
  return key;
}

uint16_t EmulatedReadKey(Machine& m) {
  for (;;) {
    if (!m.virtualClock) ReadRealClock(m);
    if (m.keyCount == 0) Refresh(m);
    if (m.keyCount > 0) return TakeKey(m);
    const bool scriptedKeyLeft = m.nextScripted < m.script.size();
    if (!scriptedKeyLeft && !m.display) {
      GiveUp(
          "The key script CARTOON_KEYS has no key left for a key wait, and no window to type "
          "one");
    }
    if (m.virtualClock && scriptedKeyLeft) {
      AdvanceVirtual(m, m.script[m.nextScripted].tick - m.elapsed);
    } else if (m.virtualClock) {
      m.display->Sleep(100);  // the real keyboard only; the clock stands still
    } else {
      SleepPastTick(m, m.lastCounter);
    }
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------

namespace detail {

int64_t MicrosecondsToNextTick(int64_t microsecondsOfDay) {
  const int64_t now = std::clamp<int64_t>(microsecondsOfDay, 0, kMicrosecondsPerDay - 1);
  // The count of ticks since midnight before the counter's wrap: in the last 0.14 s of the day
  // it has passed one day of ticks, and the wrapped counter alone would put the next tick in
  // the past.
  const uint64_t ticks = static_cast<uint64_t>(now) * kTimerHz / (kTimerDivisor * 1000000ULL);
  // The next tick starts at ceil((ticks + 1) * 65536 / 1193182) seconds, or at midnight, where
  // the time of day starts again at 0.
  const auto boundary =
      static_cast<int64_t>(((ticks + 1) * kTimerDivisor * 1000000ULL + kTimerHz - 1) / kTimerHz);
  return std::min(boundary, kMicrosecondsPerDay) - now;
}

ScreenState CurrentScreen() {
  return State(M());
}

void ReportLine(const std::string& line) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

void StartEmulatedPc(MachineSetup setup) {
  // The machine's storage must outlive the exit handler, so it comes first.
  static const bool finishAtExit = (TheMachine(), std::atexit(FinishMachine) == 0);
  (void)finishAtExit;
  FinishMachine();
  auto machine = std::make_unique<Machine>();
  Machine& m = *machine;
  m.emulated = true;
  m.echoToStdout = setup.echoToStdout;
  m.text.fill(kBlankCell);
  std::copy(kTextColors.begin(), kTextColors.end(), m.dac.begin());
  m.virtualClock = setup.clock.virtualClock;
  m.startCentiseconds = setup.clock.startCentiseconds;
  if (m.virtualClock) {
    m.startCounter = CounterAtCentiseconds(m.startCentiseconds);
  } else {
    m.startCounter = CounterAtMicroseconds(host::LocalMicrosecondsOfDay());
    m.lastCounter = m.startCounter;
  }
  m.script = std::move(setup.keys);
  m.idleDeadline = (m.script.empty() ? 0 : m.script.back().tick) + kIdleTickLimit;
  m.display = std::move(setup.display);
  m.recorder = std::move(setup.recorder);
  TheMachine() = std::move(machine);
  if (m.recorder) {
    Recorder* recorder = m.recorder.get();
    AddTickObserver([recorder](const uint8_t* graphics, const uint8_t* dac, uint32_t ticks) {
      recorder->AddFrame(graphics, dac, ticks);
    });
  }
  DeliverScriptedKeys(m);
  Refresh(m);
}

}  // namespace detail

void StartTerminal() {
  TheMachine() = std::make_unique<Machine>();
}

[[noreturn]] void Exit(int code) {
  FinishMachine();
  std::exit(code);
}

void ConsoleWrite(std::string_view text) {
  Machine& m = M();
  if (!m.emulated) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    return;
  }
  EchoToStdout(m, text);
  for (const char c : Utf8ToCp866(text)) Teletype(m, static_cast<uint8_t>(c));
}

void ConsoleWriteLine(std::string_view text) {
  Machine& m = M();
  ConsoleWrite(text);
  if (!m.emulated) {
    std::fputc('\n', stdout);
    return;
  }
  EchoToStdout(m, "\n");
  Teletype(m, '\r');
  Teletype(m, '\n');
}

std::string ConsoleReadLine() {
  Machine& m = M();
  std::string line;
  if (!m.emulated) {
    for (int c = host::ReadInputByte(); c >= 0 && c != '\n'; c = host::ReadInputByte()) {
      if (c != '\r') line.push_back(static_cast<char>(c));
    }
    return line;
  }
  m.readingLine = true;
  m.lineEcho.clear();
  for (;;) {
    const auto ascii = static_cast<uint8_t>(EmulatedReadKey(m) & 0xFF);
    if (ascii == kEnterAscii) break;
    if (ascii == kBackspaceAscii) {
      if (line.empty()) continue;
      line.pop_back();
      // The teletype's backspace only moves the cursor: a blank rubs the character out.
      for (const uint8_t c : {kBackspaceAscii, uint8_t{' '}, kBackspaceAscii}) Teletype(m, c);
    } else if (ascii >= ' ' && ascii < 127) {
      line.push_back(static_cast<char>(ascii));
      Teletype(m, ascii);
    } else {
      continue;  // other keys do not edit the line
    }
    m.lineEcho = line;
  }
  Teletype(m, '\r');
  Teletype(m, '\n');
  m.readingLine = false;
  EchoToStdout(m, line + "\n");
  return line;
}

bool KeyAvailable() {
  Machine& m = M();
  if (!m.emulated) return false;
  if (!m.virtualClock) ReadRealClock(m);
  return m.keyCount > 0;
}

uint16_t ReadKey() {
  Machine& m = M();
  if (m.emulated) return EmulatedReadKey(m);
  const int c = host::ReadKeyByte();
  if (c < 0) return 0;  // end of input ends the wait
  const auto ascii = static_cast<uint8_t>(c == '\n' ? kEnterAscii : c);
  // A byte no single US key types comes as it is, without a scan code.
  const uint16_t key = BiosKeyCode(ascii);
  return key != 0 ? key : ascii;
}

uint32_t TickCounter() {
  return Counter(M());
}

void WaitForTick() {
  Machine& m = M();
  if (!m.emulated) {
    const uint32_t counter = Counter(m);
    while (Counter(m) == counter) {
      host::SleepMicroseconds(detail::MicrosecondsToNextTick(host::LocalMicrosecondsOfDay()));
    }
    return;
  }
  if (m.virtualClock) {
    AdvanceVirtual(m, 1);
  } else {
    SleepPastTick(m, ReadRealClock(m));
  }
}

TimeOfDay GetTimeOfDay() {
  Machine& m = M();
  uint32_t centiseconds = 0;
  if (m.emulated && m.virtualClock) {
    // The start time until the first tick, then the moment each tick began.
    centiseconds =
        m.elapsed == 0
            ? m.startCentiseconds
            : static_cast<uint32_t>(
                  (static_cast<uint64_t>(VirtualCounter(m)) * kTimerDivisor * 100 + kTimerHz - 1) /
                  kTimerHz);
  } else {
    if (m.emulated) ReadRealClock(m);
    centiseconds = static_cast<uint32_t>(host::LocalMicrosecondsOfDay() / 10000);
  }
  centiseconds %= kCentisecondsPerDay;
  return TimeOfDay{
      static_cast<uint8_t>(centiseconds / 360000), static_cast<uint8_t>(centiseconds / 6000 % 60),
      static_cast<uint8_t>(centiseconds / 100 % 60), static_cast<uint8_t>(centiseconds % 100)};
}

void SetVideoMode(uint8_t mode) {
  Machine& m = M();
  if (m.emulated && !m.virtualClock) ReadRealClock(m);
  ReportTicks(m);  // a run of ticks in mode 13h ends with the mode
  m.mode = mode == kGraphicsMode ? kGraphicsMode : kTextMode;
  m.graphics.fill(0);
  m.text.fill(kBlankCell);
  std::copy(kTextColors.begin(), kTextColors.end(), m.dac.begin());
  std::fill(m.dac.begin() + kTextColors.size(), m.dac.end(), uint8_t{0});
  m.cursorRow = 0;
  m.cursorColumn = 0;
}

uint8_t VideoMode() {
  return M().mode;
}

uint8_t* GraphicsMemory() {
  return M().graphics.data();
}

void DacWrite(uint8_t first, const uint8_t* rgb, size_t count) {
  Machine& m = M();
  for (size_t i = 0; i < count; ++i) {
    const size_t index = (first + i) % 256;
    // The DAC keeps six bits of each component.
    for (size_t c = 0; c < 3; ++c) m.dac[index * 3 + c] = rgb[i * 3 + c] & 0x3F;
  }
}

const uint8_t* Dac() {
  return M().dac.data();
}

void GraphicsMemoryWritten() {
  Refresh(M());
}

int AddTickObserver(TickObserver observer) {
  Machine& m = M();
  const int id = m.nextObserverId++;
  m.observers.emplace(id, std::move(observer));
  return id;
}

void RemoveTickObserver(int id) {
  M().observers.erase(id);
}

}  // namespace pc
