// The seam between the emulated PC (pc/emulated_pc.cpp) and the backends that show it or record
// it. The displays (host/window, host/web and the headless one here in host/) and the recorder
// (host/record) live behind it, with what they share in host/picture. A new home is one more
// implementation of Display and of OpenDisplay, in a library that host/CMakeLists.txt names as
// the build's display library.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// The PC's screen as it stands: what a display shows.
struct ScreenState {
  uint8_t mode = 0x03;                // kTextMode or kGraphicsMode
  const uint8_t* graphics = nullptr;  // 64000 bytes, mode 13h
  const uint8_t* dac = nullptr;       // 256 x 3 six-bit components
  const uint16_t* text = nullptr;     // 80 x 25 cells: code page 866 character | attribute << 8
  int cursorRow = 0;
  int cursorColumn = 0;
};

// The moment a run stands at, for a display that shows it (the window's title, the page's bar
// and the address of its link).
struct Moment {
  bool paused = false;
  uint64_t tick = 0;      // ticks since start-up, as the key script counts them
  uint64_t furthest = 0;  // the furthest tick the run has played
  // The settings that replay the run: CARTOON_CLOCK's value (virtual@HH:MM:SS.hh) and
  // CARTOON_KEYS's, the keys the PC has received and those still to come.
  std::string clock;
  std::string keys;
  // One line to show beside the moment (an archive that was refused), or empty.
  std::string note;
};

// What a display's own keys or controls ask of the PC's time.
struct TimeRequest {
  enum class Kind : uint8_t {
    kTogglePause,  // pause, or play on when paused
    kPause,
    kPlay,
    kStepFrames,   // amount frames (ticks) on, back when negative, and paused there
    kStepSeconds,  // amount seconds on, back when negative, and paused there
    kMoveTo,       // to tick amount, paused or playing as before
  };
  Kind kind = Kind::kTogglePause;
  int64_t amount = 0;
};

// A window that shows the PC's screen and takes its keyboard.
class Display {
 public:
  virtual ~Display() = default;
  // Shows the screen as it stands; a display may skip calls that come faster than its refresh.
  virtual void Show(const ScreenState& screen) = 0;
  // Handles the window's pending events. Keys for the program go to pushKey as BIOS key codes
  // ((scan << 8) | ASCII). Returns false when the user has closed the window.
  virtual bool Poll(const std::function<void(uint16_t key)>& pushKey) = 0;
  // Sleeps until a window event arrives or timeoutMs milliseconds have passed.
  virtual void Sleep(int timeoutMs) = 0;
  // Whether a person can type on it: a headless display brings no key, so only the key script
  // can end a wait for one, and a program does not sleep on its events.
  virtual bool HasKeyboard() const { return true; }
  // The moment the run stands at, whenever it changes; a display without time controls
  // ignores it.
  virtual void ShowMoment(const Moment& /*moment*/) {}
  // What the display's time controls asked for since the last call, in order.
  virtual std::vector<TimeRequest> TakeTimeRequests() { return {}; }
};

// Called when the display's connection is lost, with the one line that says so. It must end the
// process without returning and without a call on the display.
using DisplayLost = std::function<void(const std::string& line)>;

// Opens the display this build shows the PC on: the SDL window natively, the page's canvas in
// the web build. On failure returns null and sets error to the reason.
std::unique_ptr<Display> OpenDisplay(const DisplayLost& lost, std::string& error);

// A display that shows nothing and brings no key (CARTOON_DISPLAY=none), as every build has.
std::unique_ptr<Display> OpenHeadlessDisplay();

// Records the show: one frame per run of ticks in mode 13h (see pc::AddTickObserver). Each frame
// is written as it comes (an animated WebP as the show ends: libwebp assembles it whole); Finish
// completes the file. A write that fails stops the recording with one line on standard error;
// Finish then returns false.
class Recorder {
 public:
  virtual ~Recorder() = default;
  virtual void AddFrame(const uint8_t* graphics, const uint8_t* dac, uint32_t ticks) = 0;
  virtual bool Finish() = 0;
};

// What a recording is written as.
enum class RecordingFormat { kGif, kWebp, kMp4, kWebm };

// The format a recording's path names by the extension of its last name, letter case aside:
// .gif, .webp (animated, lossless), .mp4 (H.264) or .webm (VP9). A name without an extension (a
// device such as /dev/stdout) is a GIF, as every recording was before the others. Null for
// another extension.
std::optional<RecordingFormat> RecordingFormatOf(std::string_view path);

// The extensions RecordingFormatOf knows, for the line that reports another.
extern const char kRecordingExtensions[];

// Empty when this build writes format; otherwise why it cannot, as the end of a sentence ("it was
// built without libwebp").
std::string RecordingFormatMissing(RecordingFormat format);

// Whether path names one of readFiles: the same file, or the same path once resolved (a name
// not yet there resolves through its directory). StartRecorder refuses such a path untouched.
bool NamesAReadFile(const std::string& path, const std::vector<std::string>& readFiles);

// Each of the PC's pixels in a recording as a block of width x height pixels of one colour; 0 x 0
// is the format's own: 5 x 6 for video (1600 x 1200, the 4:3 of the screen in square pixels), 1 x 1
// for GIF and WebP (320 x 200, as the PC's memory holds it).
struct RecordingScale {
  int width = 0;
  int height = 0;
  bool operator==(const RecordingScale&) const = default;
};
// Whole numbers up to this: 12 x 12 is 3840 x 2400, about the most pixels an H.264 frame takes
// (level 5.1's 36,864 macroblocks of 16 x 16).
constexpr int kMostRecordingScale = 12;

// Creates the recording at path, in the format its name asks for (RecordingFormatOf, which the
// caller has checked this build writes); on failure returns null and sets error. A path that
// names one of readFiles (the same file, or the same path once resolved) is refused untouched.
std::unique_ptr<Recorder> StartRecorder(const std::string& path,
                                        const std::vector<std::string>& readFiles,
                                        RecordingScale scale, std::string& error);
// At the format's own scale.
std::unique_ptr<Recorder> StartRecorder(const std::string& path,
                                        const std::vector<std::string>& readFiles,
                                        std::string& error);

}  // namespace host
