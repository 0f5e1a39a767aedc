// The real program in a window on an X server of its own (Xvfb): the window that cannot open, the
// X server that goes away while the show plays, an end signal while the window is open, full
// screen and back with no window manager, the window's icon, and the show paused and moved. Each
// on both windows: our own, which Xvfb gets, and SDL's, asked for by SDL_VIDEODRIVER.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/picture_reader.h"
#include "testsupport/process.h"
#include "testsupport/show_archive.h"

namespace {

using testsupport::TempDir;

// A window the program shows itself in, what chooses it, and the X server it is shown on.
struct Backend {
  const char* name;
  const char* videoDriver;  // SDL_VIDEODRIVER's value, null for none
  const char* module;       // the module that shows the window
  const char* xvfbOptions;  // beside those of every Xvfb of these tests
};

const Backend kBackends[] = {
    {"OurOwn", nullptr, "cartoon-x11.so", ""},
    // A server that shares no memory with its clients, as one elsewhere: the pixels go in
    // requests.
    {"OurOwnWithoutSharedMemory", nullptr, "cartoon-x11.so", "-extension MIT-SHM"},
    {"Sdl", "x11", "cartoon-window.so", ""},
};

void PrintTo(const Backend& backend, std::ostream* out) {
  *out << backend.name;
}

std::string BackendName(const ::testing::TestParamInfo<Backend>& info) {
  return info.param.name;
}

// The settings that choose the backend, and those left out of the run.
void ChooseBackend(const Backend& backend, testsupport::RunOptions& options) {
  options.env["XVFB_OPTIONS"] = backend.xvfbOptions;
  if (backend.videoDriver != nullptr) {
    options.env["SDL_VIDEODRIVER"] = backend.videoDriver;
    std::erase(options.unsetEnv, std::string("SDL_VIDEODRIVER"));
  }
}

class CartoonOnXvfb : public ::testing::TestWithParam<Backend> {};
class CartoonOnXvfbWithoutAWindowManager : public ::testing::TestWithParam<Backend> {};
class CartoonOnXvfbPaused : public ::testing::TestWithParam<Backend> {};
INSTANTIATE_TEST_SUITE_P(Window, CartoonOnXvfb, ::testing::ValuesIn(kBackends), BackendName);
INSTANTIATE_TEST_SUITE_P(Window, CartoonOnXvfbWithoutAWindowManager, ::testing::ValuesIn(kBackends),
                         BackendName);
INSTANTIATE_TEST_SUITE_P(Window, CartoonOnXvfbPaused, ::testing::ValuesIn(kBackends), BackendName);

// Starts Xvfb, plays the show in a window on it with the real clock and a recording, lets it
// play for two seconds, then does $ACTION: "kill-x" kills the X server, "term" sends SIGTERM to
// the program, "maps" copies the program's memory map to "maps" and then sends SIGTERM. Writes
// how the program ended to "status": its wait status as the shell tells it (128 + a signal's
// number for a death by signal), after "hung" when it did not end within ten seconds and had to
// be killed.
constexpr const char* kScript = R"(
set -u
exec 3< <(exec Xvfb -displayfd 1 -nolisten tcp -screen 0 1024x768x24 $XVFB_OPTIONS 2>/dev/null \
          </dev/null)
xvfb=$!
if ! read -r -t 30 number <&3; then echo "Xvfb did not start" >&2; exit 90; fi
DISPLAY=:$number CARTOON_KEYS=0:enter CARTOON_RECORD=show.gif "$CARTOON" \
  >cartoon.out 2>cartoon.err </dev/null &
cartoon=$!
sleep 2
case $ACTION in
  kill-x) kill -KILL $xvfb ;;
  term) kill -TERM $cartoon ;;
  maps) cp /proc/$cartoon/maps maps && kill -TERM $cartoon ;;
esac
for i in $(seq 100); do kill -0 $cartoon 2>/dev/null || break; sleep 0.1; done
if kill -0 $cartoon 2>/dev/null; then echo hung >status; kill -KILL $cartoon; fi
wait $cartoon
echo $? >>status
kill $xvfb 2>/dev/null
wait $xvfb 2>/dev/null
exit 0
)";

struct Ending {
  std::string status;  // the contents of "status"
  std::string err;     // what the program wrote on standard error
};

Ending PlayInAWindowAnd(const TempDir& dir, const std::string& action, const Backend& backend) {
  testsupport::WriteFile(dir / "data.qpk", testsupport::ShowArchive());
  testsupport::RunOptions options;
  options.directory = dir.path();
  options.env = {{"CARTOON", CARTOON_BINARY}, {"ACTION", action}};
  options.unsetEnv = {"CARTOON_DISPLAY", "CARTOON_CLOCK", "SDL_VIDEODRIVER", "SDL_RENDER_DRIVER",
                      "WAYLAND_DISPLAY"};
  ChooseBackend(backend, options);
  options.timeoutSeconds = 90;
  const auto run = testsupport::Run("/bin/bash", {"-c", kScript}, options);
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  Ending ending;
  const auto status = testsupport::ReadFile(dir / "status");
  ending.status.assign(status.begin(), status.end());
  const auto err = testsupport::ReadFile(dir / "cartoon.err");
  ending.err.assign(err.begin(), err.end());
  return ending;
}

// The recording ends in GIF's trailer after whole frames.
void ExpectACompleteRecording(const TempDir& dir) {
  const auto bytes = testsupport::ReadFile(dir / "show.gif");
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(bytes.back(), 0x3B);
  testsupport::DecodedGif gif;
  std::string error;
  EXPECT_TRUE(testsupport::ReadGif(dir / "show.gif", gif, error, /*keepScreens=*/false)) << error;
  EXPECT_GT(gif.frames.size(), 5u);
}

TEST_P(CartoonOnXvfb, ALostXServerEndsTheShowAtOnceWithOneLineExit69AndACompleteRecording) {
  TempDir dir;
  const Ending ending = PlayInAWindowAnd(dir, "kill-x", GetParam());
  EXPECT_EQ(ending.status, "69\n");
  EXPECT_EQ(ending.err.find('\n'), ending.err.size() - 1) << ending.err;
  EXPECT_NE(ending.err.find("display"), std::string::npos) << ending.err;
  ExpectACompleteRecording(dir);
}

// SIGTERM is the program's, not SDL's (which only queued a quit, an end with code 0): the
// recording is completed and the program dies of the signal, whatever its window waits for.
TEST_P(CartoonOnXvfb, SigtermInAWindowCompletesTheRecordingAndEndsTheProgramByThatSignal) {
  TempDir dir;
  const Ending ending = PlayInAWindowAnd(dir, "term", GetParam());
  EXPECT_EQ(ending.status, "143\n");  // 128 + SIGTERM's 15, as the shell tells a death by it
  EXPECT_EQ(ending.err, "");
  ExpectACompleteRecording(dir);
}

// With no display at all SDL probes every driver it has; the user sees our line alone.
// Xvfb offers no GPU to its windows: the window draws into its own memory without ever loading
// OpenGL's rasterizer, which would only find out that it runs on the CPU (some 50 MB, a thread per
// processor).
TEST_P(CartoonOnXvfb, AWindowWithNoGpuToDrawLoadsNoOpenGlDriver) {
  TempDir dir;
  const Ending ending = PlayInAWindowAnd(dir, "maps", GetParam());
  EXPECT_EQ(ending.status, "143\n") << ending.err;
  const auto bytes = testsupport::ReadFile(dir / "maps");
  const std::string maps(bytes.begin(), bytes.end());
  ASSERT_NE(maps.find(GetParam().module), std::string::npos) << "no memory map of the program";
  if (GetParam().videoDriver == nullptr) {
    EXPECT_EQ(maps.find("libSDL2"), std::string::npos) << "SDL is loaded for our own window";
  }
  for (const char* driver : {"/dri/", "libGLX", "libEGL", "libGL.so", "libLLVM"}) {
    EXPECT_EQ(maps.find(driver), std::string::npos) << driver << " is loaded";
  }
}

TEST_P(CartoonOnXvfb, AWindowThatCannotOpenSaysSoInExactlyOneLineAndExits69) {
  TempDir dir;
  testsupport::WriteFile(dir / "data.qpk", testsupport::ShowArchive());
  testsupport::RunOptions options;
  options.directory = dir.path();
  options.unsetEnv = {"DISPLAY",         "WAYLAND_DISPLAY",   "XDG_RUNTIME_DIR", "CARTOON_DISPLAY",
                      "SDL_VIDEODRIVER", "SDL_RENDER_DRIVER", "CARTOON_RECORD",  "CARTOON_KEYS"};
  ChooseBackend(GetParam(), options);
  const auto run = testsupport::Run(CARTOON_BINARY, {}, options);
  EXPECT_EQ(run.exitCode, 69);
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
  EXPECT_EQ(run.err.rfind("The window cannot be opened: ", 0), 0u) << run.err;
}

// What the two scripts below share, as shell functions. start_on_xvfb starts Xvfb with no window
// manager, a screen of 1280 x 1024 and $XVFB_OPTIONS, for as long as the script runs, and the
// program in a window on it with CARTOON_KEYS=0:enter ($cartoon: its pid). shoot N presses F12 and
// waits for cartoon-000N.png. change_archive swap:FILE renames a copy of FILE into place as
// data.qpk, and change_archive rewrite:FILE writes FILE over data.qpk in place while holding its
// lock, as ArcMake does, its first half alone for a second and a half first; both wait for the
// program's next line. await_the_end waits for the program to end and appends its exit code to
// "status", after "hung" when it did not end within ten seconds and had to be killed.
constexpr const char* kXvfbSteps = R"sh(
set -u
start_on_xvfb() {
  exec 3< <(exec Xvfb -displayfd 1 -nolisten tcp -screen 0 1280x1024x24 $XVFB_OPTIONS 2>/dev/null \
            </dev/null)
  xvfb=$!
  trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null' EXIT
  if ! read -r -t 30 number <&3; then echo "Xvfb did not start" >&2; exit 90; fi
  export DISPLAY=:$number
  CARTOON_KEYS=0:enter "$CARTOON" >cartoon.out 2>cartoon.err </dev/null &
  cartoon=$!
}
shoot() {
  local i
  xdotool key F12
  for i in $(seq 100); do grep -q "cartoon-000$1.png" cartoon.err && break; sleep 0.1; done
}
change_archive() {
  local lines file half i
  lines=$(wc -l <cartoon.err)
  file=${1#*:}
  if [ "${1%%:*}" = swap ]; then
    cp "$file" data.qpk.new && mv data.qpk.new data.qpk
  else
    half=$(($(stat -c %s "$file") / 2))
    flock -x data.qpk sh -c "head -c $half '$file' >data.qpk; sleep 1.5; cat '$file' >data.qpk"
  fi
  for i in $(seq 100); do [ "$(wc -l <cartoon.err)" -gt "$lines" ] && break; sleep 0.1; done
}
await_the_end() {
  local i
  for i in $(seq 100); do kill -0 $cartoon 2>/dev/null || break; sleep 0.1; done
  if kill -0 $cartoon 2>/dev/null; then echo hung >status; kill -KILL $cartoon; fi
  wait $cartoon
  echo $? >>status
}
)sh";

// Runs script in bash, after the functions of kXvfbSteps.
testsupport::RunResult RunOnXvfb(const char* script, const testsupport::RunOptions& options) {
  return testsupport::Run("/bin/bash", {"-c", std::string(kXvfbSteps) + script}, options);
}

// Starts Xvfb with no window manager and a screen of 1280 x 1024, and the program in a window on
// it, with an archive that lacks the snow's flake: after Enter the archive's error stands in mode
// 13h, still, waiting for a key. Then come the $STEPS, with keys typed as a user types them
// (xdotool): "look" saves the display as screen-N.png and the window's "X Y WIDTH HEIGHT" as
// geometry-N.txt; "press:KEY" presses it and waits for the window to move or resize, then for
// its picture; "shoot:N", "swap:FILE" and "rewrite:FILE" are those of kXvfbSteps. Then the
// window's _NET_WM_ICON goes to icon.txt as numbers, and x is typed, which ends the program; its
// exit code goes to "status", after "hung" when it had to be killed.
constexpr const char* kWithoutAWindowManager = R"sh(
start_on_xvfb
# The still screen is up when the window's last pixel shows colour 0, which is not black.
window=""
for i in $(seq 300); do
  [ -n "$window" ] || window=$(xwininfo -name cartoon 2>/dev/null | awk '/Window id:/ { print $4 }')
  if [ -n "$window" ] &&
     ! import -window $window -crop 1x1+959+719 txt:- 2>/dev/null | grep -q "#000000"; then
    break
  fi
  sleep 0.1
done
if [ $i -eq 300 ]; then echo "no still screen" >&2; kill -KILL $cartoon; exit 91; fi
sleep 1
geometry() {
  xwininfo -id $window | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
                              /Width:/ { w = $2 } /Height:/ { h = $2 } END { print x, y, w, h }'
}
looks=0
for step in $STEPS; do
  case $step in
    look)
      looks=$((looks + 1))
      geometry >geometry-$looks.txt
      import -window root screen-$looks.png ;;
    swap:* | rewrite:*) change_archive $step ;;
    press:*)
      before=$(geometry)
      xdotool key ${step#press:}
      for i in $(seq 100); do [ "$(geometry)" != "$before" ] && break; sleep 0.1; done
      sleep 1 ;;
    shoot:*) shoot ${step#shoot:} ;;
  esac
done
xprop -id $window -f _NET_WM_ICON 32c _NET_WM_ICON >icon.txt
xdotool key x
await_the_end
exit 0
)sh";

// The palette of the still screen: no colour is black, so the picture shows against black bars.
std::vector<uint8_t> ColouredPalette() {
  std::vector<uint8_t> palette(768);
  for (size_t i = 0; i < 256; ++i) {
    palette[3 * i] = static_cast<uint8_t>((16 + i) % 64);
    palette[3 * i + 1] = static_cast<uint8_t>((32 + 3 * i) % 64);
    palette[3 * i + 2] = static_cast<uint8_t>((48 + 5 * i) % 64);
  }
  return palette;
}

std::string Text(const std::string& path) {
  const auto bytes = testsupport::ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

// Runs the steps without a window manager; returns what the program wrote on standard error.
std::string RunWithoutAWindowManager(const TempDir& dir, const std::string& steps,
                                     const Backend& backend) {
  testsupport::ShowOptions show;
  show.omit = {"flake.qim"};
  show.back2Palette = ColouredPalette();
  testsupport::WriteFile(dir / "data.qpk", testsupport::ShowArchive(show));
  testsupport::RunOptions options;
  options.directory = dir.path();
  // The program ends through its exit here, where a sanitizer build's leak check would count what
  // the X and D-Bus client libraries under SDL keep to the end: their memory, not ours.
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  options.env = {{"CARTOON", CARTOON_BINARY},
                 {"STEPS", steps},
                 {"ASAN_OPTIONS", std::string(sanitizer ? sanitizer : "") + ":detect_leaks=0"}};
  options.unsetEnv = {"CARTOON_DISPLAY", "CARTOON_CLOCK",     "CARTOON_RECORD",
                      "SDL_VIDEODRIVER", "SDL_RENDER_DRIVER", "WAYLAND_DISPLAY"};
  ChooseBackend(backend, options);
  options.timeoutSeconds = 120;
  const auto run = RunOnXvfb(kWithoutAWindowManager, options);
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  return Text(dir / "cartoon.err");
}

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};

void PrintTo(const Rect& r, std::ostream* out) {
  *out << r.width << " x " << r.height << " at " << r.x << ", " << r.y;
}

Rect GeometryIn(const std::string& path) {
  Rect r;
  std::istringstream(Text(path)) >> r.x >> r.y >> r.width >> r.height;
  return r;
}

// How many pixels of the PC's screen, looked at in the display's picture at picture, differ from
// the screenshot's: each at the centre of its share of the picture, which nearest neighbours fill
// with its colour alone, against the middle of its 5 x 6 in the screenshot.
int DifferencesFromShot(const testsupport::RgbPicture& display, const Rect& picture,
                        const testsupport::RgbPicture& shot) {
  int differing = 0;
  for (int row = 0; row < 200; ++row) {
    for (int column = 0; column < 320; ++column) {
      const int x = picture.x + (2 * column + 1) * picture.width / 640;
      const int y = picture.y + (2 * row + 1) * picture.height / 400;
      differing += display.At(x, y) != shot.At(5 * column + 2, 6 * row + 3) ? 1 : 0;
    }
  }
  return differing;
}

// How many pixels of two pictures of one size differ.
size_t DifferingPixels(const testsupport::RgbPicture& a, const testsupport::RgbPicture& b) {
  size_t differing = 0;
  for (size_t i = 0; i + 2 < a.rgb.size() && i + 2 < b.rgb.size(); i += 3) {
    differing +=
        a.rgb[i] != b.rgb[i] || a.rgb[i + 1] != b.rgb[i + 1] || a.rgb[i + 2] != b.rgb[i + 2];
  }
  return differing;
}

// How many of the display's pixels outside picture are not black.
int LitOutside(const testsupport::RgbPicture& display, const Rect& picture) {
  int lit = 0;
  for (int y = 0; y < display.height; ++y) {
    for (int x = 0; x < display.width; ++x) {
      const bool inside = x >= picture.x && x < picture.x + picture.width && y >= picture.y &&
                          y < picture.y + picture.height;
      lit += !inside && display.At(x, y) != 0 ? 1 : 0;
    }
  }
  return lit;
}

// Without a window manager nobody carries out SDL's request for full screen: the window must
// cover the display itself, be drawn for the size it really has, and come back as it was.
TEST_P(CartoonOnXvfbWithoutAWindowManager,
       FullScreenShowsTheWholePictureCentredAndTheSecondPressRestoresTheWindow) {
  TempDir dir;
  const std::string err =
      RunWithoutAWindowManager(dir,
                               "look shoot:1 press:F11 look press:F11 look shoot:2 "
                               "press:alt+Return look press:alt+Return look shoot:3",
                               GetParam());
  // The window's own keys never reached the program: x ended it, through the archive's error.
  EXPECT_EQ(Text(dir / "status"), "5\n") << err;

  testsupport::RgbPicture shot;
  ASSERT_TRUE(testsupport::ReadPng(dir / "cartoon-0001.png", shot)) << err;
  ASSERT_EQ(shot.width, 1600);
  ASSERT_NE(shot.At(1599, 1199), 0u);  // the still screen is not black: its picture can be found
  for (const char* later : {"cartoon-0002.png", "cartoon-0003.png"}) {
    testsupport::RgbPicture again;
    ASSERT_TRUE(testsupport::ReadPng(dir / later, again)) << later;
    ASSERT_EQ(again.rgb.size(), shot.rgb.size()) << later;
    EXPECT_EQ(DifferingPixels(again, shot), 0u) << later;
  }

  // The window opens at 960 x 720 in the middle of the display; in full screen it is the display,
  // its picture 1280 x 960 between bars of 32.
  const Rect windowed{160, 152, 960, 720};
  const Rect display{0, 0, 1280, 1024};
  const Rect fullPicture{0, 32, 1280, 960};
  struct Look {
    const char* after;
    Rect window;
    Rect picture;
  };
  const Look looks[] = {
      {"opening", windowed, windowed},         {"F11", display, fullPicture},
      {"F11 again", windowed, windowed},       {"Alt+Enter", display, fullPicture},
      {"Alt+Enter again", windowed, windowed},
  };
  testsupport::RgbPicture opening;
  ASSERT_TRUE(testsupport::ReadPng(dir / "screen-1.png", opening));
  for (size_t i = 0; i < std::size(looks); ++i) {
    const Look& look = looks[i];
    SCOPED_TRACE(look.after);
    const std::string number = std::to_string(i + 1);
    EXPECT_EQ(GeometryIn(dir / ("geometry-" + number + ".txt")), look.window);
    testsupport::RgbPicture screen;
    ASSERT_TRUE(testsupport::ReadPng(dir / ("screen-" + number + ".png"), screen));
    ASSERT_EQ(screen.width, display.width);
    ASSERT_EQ(screen.height, display.height);
    EXPECT_EQ(DifferencesFromShot(screen, look.picture, shot), 0);
    if (look.window == display) {
      EXPECT_EQ(LitOutside(screen, look.picture), 0);
    } else {
      EXPECT_EQ(DifferingPixels(screen, opening), 0u);  // the window as it was, where it was
    }
  }
}

// The icon the window manager is given: _NET_WM_ICON, its width, height and pixels 0xAARRGGBB,
// as xprop writes them in numbers; none when the property is not set.
struct WindowIcon {
  int width = 0, height = 0;
  std::vector<uint32_t> argb;
};

WindowIcon IconIn(const std::string& path) {
  WindowIcon icon;
  std::string text = Text(path);
  const size_t values = text.find(" = ");
  if (values == std::string::npos) return icon;
  for (char& c : text) c = c == ',' ? ' ' : c;
  std::istringstream in(text.substr(values + 3));
  in >> icon.width >> icon.height;
  for (uint64_t pixel = 0; in >> pixel;) icon.argb.push_back(static_cast<uint32_t>(pixel));
  return icon;
}

TEST_P(CartoonOnXvfbWithoutAWindowManager, TheWindowCarriesTheShowsFoxAsItsIcon) {
  TempDir dir;
  const std::string err = RunWithoutAWindowManager(dir, "", GetParam());
  EXPECT_EQ(Text(dir / "status"), "5\n") << err;
  const WindowIcon icon = IconIn(dir / "icon.txt");
#ifdef CARTOON_ICON_PNG
  // The 64 x 64 icon of the package, pixel for pixel: the same colours where it is opaque, and
  // transparent where it is.
  testsupport::RgbaPicture installed;
  ASSERT_TRUE(testsupport::ReadPngRgba(CARTOON_ICON_PNG, installed));
  ASSERT_EQ(icon.width, installed.width) << Text(dir / "icon.txt");
  ASSERT_EQ(icon.height, installed.height);
  ASSERT_EQ(icon.argb.size(), static_cast<size_t>(icon.width) * static_cast<size_t>(icon.height));
  size_t differing = 0;
  for (size_t i = 0; i < icon.argb.size(); ++i) {
    const uint8_t* p = installed.rgba.data() + 4 * i;
    const uint32_t expected =
        p[3] == 0 ? 0u
                  : (uint32_t{p[3]} << 24) | (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    const uint32_t shown = (icon.argb[i] >> 24) == 0 ? 0u : icon.argb[i];
    differing += shown != expected ? 1 : 0;
  }
  EXPECT_EQ(differing, 0u);
#else
  // A build that could not draw the art has no icon to give.
  EXPECT_EQ(icon.width, 0) << Text(dir / "icon.txt");
#endif
}

// Starts Xvfb with no window manager and the show in a window on it, on the real clock, and lets
// it play for two seconds. Then come the $STEPS, keys typed as a user types them: "key:KEY"
// presses a key that changes the window's title and appends the new title to titles.txt (after
// ten seconds, the old one); "still" waits a second and appends the title; "type:KEY" presses a
// key that changes no title; "press:KEY" presses a key and waits for the window to move or
// resize, then appends its geometry to geometry.txt; "shoot:N", "swap:FILE" and "rewrite:FILE" are
// those of kXvfbSteps. Then the program is sent SIGTERM; how it ended goes to "status".
constexpr const char* kPausedShow = R"sh(
start_on_xvfb
window=""
for i in $(seq 300); do
  window=$(xdotool search --name '^cartoon' 2>/dev/null | head -1)
  [ -n "$window" ] && break
  sleep 0.1
done
if [ -z "$window" ]; then echo "no window" >&2; cat cartoon.err >&2; kill -KILL $cartoon; exit 91; fi
sleep 2
title() { xdotool getwindowname $window; }
geometry() {
  xwininfo -id $window | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w, h }'
}
for step in $STEPS; do
  case $step in
    key:*)
      before=$(title)
      xdotool key ${step#key:}
      for i in $(seq 100); do now=$(title); [ "$now" != "$before" ] && break; sleep 0.1; done
      echo "$now" >>titles.txt ;;
    still)
      sleep 1
      title >>titles.txt ;;
    type:*)
      xdotool key ${step#type:}
      sleep 0.5 ;;
    shoot:*) shoot ${step#shoot:} ;;
    swap:* | rewrite:*) change_archive $step ;;
    press:*)
      before=$(geometry)
      xdotool key ${step#press:}
      for i in $(seq 100); do [ "$(geometry)" != "$before" ] && break; sleep 0.1; done
      sleep 0.5
      geometry >>geometry.txt ;;
  esac
done
kill -TERM $cartoon
await_the_end
exit 0
)sh";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The tick of a title "cartoon: paused at M:SS.CC (tick T)"; -1 for any other title.
long PausedTick(const std::string& title) {
  const std::string start = "cartoon: paused at ";
  const size_t tick = title.find(" (tick ");
  if (title.rfind(start, 0) != 0 || tick == std::string::npos || title.back() != ')') return -1;
  return std::stol(title.substr(tick + 7));
}

// Runs the settings of one of the program's lines, "NAME=VALUE ..." as they stand before the
// program's name on a shell's line, in dir.
testsupport::RunResult RunTheLine(const TempDir& dir, const std::string& line) {
  testsupport::RunOptions options;
  options.directory = dir.path();
  options.unsetEnv = {"CARTOON_DISPLAY", "CARTOON_CLOCK",       "CARTOON_KEYS",
                      "CARTOON_RECORD",  "CARTOON_RECORD_FROM", "CARTOON_RECORD_TO"};
  const auto run = testsupport::Run("/bin/sh", {"-c", line + " \"$0\"", CARTOON_BINARY}, options);
  return run;
}

// The one frame of the headless recording a moment's line makes, against a screenshot of that
// moment: each of the 320 x 200 pixels at the middle of its 5 x 6 in the shot.
void ExpectTheLinesFrameIn(const TempDir& dir, const std::string& line, long tick,
                           const std::string& shotPath) {
  SCOPED_TRACE(line);
  const std::string gif = "tick-" + std::to_string(tick) + ".gif";
  ASSERT_NE(line.find(" CARTOON_RECORD=" + gif + " "), std::string::npos);
  const auto run = RunTheLine(dir, line);
  // The show goes on after the moment until the key script can bring no key.
  EXPECT_EQ(run.exitCode, 124) << run.err;
  testsupport::DecodedGif recorded;
  std::string error;
  ASSERT_TRUE(testsupport::ReadGif(dir / gif, recorded, error)) << error;
  ASSERT_EQ(recorded.frames.size(), 1u);
  testsupport::RgbPicture picture;
  ASSERT_TRUE(testsupport::ReadPng(shotPath, picture));
  ASSERT_EQ(picture.width, 1600);
  int differing = 0;
  for (int row = 0; row < 200; ++row) {
    for (int column = 0; column < 320; ++column) {
      differing +=
          recorded.frames[0].screen.At(column, row) != picture.At(5 * column + 2, 6 * row + 3) ? 1
                                                                                               : 0;
    }
  }
  EXPECT_EQ(differing, 0) << shotPath;
}

// The last of the program's lines of moments before the line that names a screenshot.
std::string MomentBefore(const std::vector<std::string>& err, const std::string& shot) {
  std::string moment;
  for (const std::string& line : err) {
    if (line.find(shot) != std::string::npos) return moment;
    if (line.rfind("CARTOON_DISPLAY=none ", 0) == 0) moment = line;
  }
  return "";
}

// Plays the show in a window on the real clock with the steps of kPausedShow, and settings of
// its own beside CARTOON_KEYS=0:enter.
void PlayAndPause(const TempDir& dir, const std::string& steps, const Backend& backend,
                  const std::map<std::string, std::string>& settings = {}) {
  testsupport::WriteFile(dir / "data.qpk", testsupport::ReadFile(SHOW_ARCHIVE));
  testsupport::RunOptions options;
  options.directory = dir.path();
  options.env = settings;
  options.env["CARTOON"] = CARTOON_BINARY;
  options.env["STEPS"] = steps;
  options.unsetEnv = {"CARTOON_DISPLAY",   "CARTOON_CLOCK",   "CARTOON_RECORD",  "SDL_VIDEODRIVER",
                      "SDL_RENDER_DRIVER", "WAYLAND_DISPLAY", "CARTOON_PAUSE_AT"};
  ChooseBackend(backend, options);
  options.timeoutSeconds = 180;
  const auto run = RunOnXvfb(kPausedShow, options);
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
}

TEST_P(CartoonOnXvfbPaused, TheTickStandsStillStepsMoveItAndEachMomentIsTheFrameItsLinePlays) {
  TempDir dir;
  PlayAndPause(dir,
               "key:Pause still key:Right key:Right key:shift+Right key:Left shoot:1 "
               "type:x key:ctrl+p key:ctrl+p press:F11 shoot:2 key:shift+Left press:F11 "
               "key:Home",
               GetParam());
  const std::vector<std::string> err = Lines(Text(dir / "cartoon.err"));
  EXPECT_EQ(Text(dir / "status"), "143\n") << Text(dir / "cartoon.err");

  const std::vector<std::string> titles = Lines(Text(dir / "titles.txt"));
  ASSERT_EQ(titles.size(), 10u) << Text(dir / "titles.txt");
  // Two seconds in, paused; a second later the moment stands where it was.
  const long paused = PausedTick(titles[0]);
  EXPECT_GE(paused, 30) << titles[0];
  EXPECT_EQ(titles[1], titles[0]);
  // A frame on, another, a second on (18 ticks), a frame back.
  EXPECT_EQ(PausedTick(titles[2]), paused + 1) << titles[2];
  EXPECT_EQ(PausedTick(titles[3]), paused + 2) << titles[3];
  EXPECT_EQ(PausedTick(titles[4]), paused + 20) << titles[4];
  const long stepped = paused + 19;
  EXPECT_EQ(PausedTick(titles[5]), stepped) << titles[5];
  // Played on, the title is the window's own again, and paused a while later.
  EXPECT_EQ(titles[6], "cartoon");
  const long later = PausedTick(titles[7]);
  EXPECT_GT(later, stepped) << titles[7];
  // A second back, and Home: the start.
  EXPECT_EQ(PausedTick(titles[8]), later - 18) << titles[8];
  EXPECT_EQ(PausedTick(titles[9]), 0) << titles[9];

  // Each pause and each move gave its line: the x typed while paused never reached the PC.
  std::vector<std::string> moments;
  for (const std::string& line : err) {
    if (line.rfind("CARTOON_DISPLAY=none ", 0) == 0) moments.push_back(line);
  }
  ASSERT_EQ(moments.size(), 8u) << Text(dir / "cartoon.err");
  for (const std::string& line : moments) {
    EXPECT_NE(line.find(" CARTOON_KEYS=0:enter "), std::string::npos) << line;
  }
  EXPECT_NE(moments.back().find(" CARTOON_RECORD_FROM=0 "), std::string::npos) << moments.back();

  // The screenshots of a moment, in a window and in full screen, are the frames their lines
  // record headless.
  ExpectTheLinesFrameIn(dir, MomentBefore(err, "cartoon-0001.png"), stepped,
                        dir / "cartoon-0001.png");
  ExpectTheLinesFrameIn(dir, MomentBefore(err, "cartoon-0002.png"), later,
                        dir / "cartoon-0002.png");
  EXPECT_EQ(Lines(Text(dir / "geometry.txt")), (std::vector<std::string>{"1280 1024", "960 720"}));
}

// CARTOON_PAUSE_AT opens the window paused at that tick of the run, replayed up to it: here on
// the virtual clock, whose moment it shows as its line records it.
TEST_P(CartoonOnXvfbPaused, AWindowOpenedAtAMomentStandsPausedThereShowingItsFrame) {
  TempDir dir;
  PlayAndPause(dir, "still shoot:1 key:Right", GetParam(),
               {{"CARTOON_CLOCK", "virtual@23:59:00.00"}, {"CARTOON_PAUSE_AT", "1500"}});
  EXPECT_EQ(Lines(Text(dir / "titles.txt")),
            (std::vector<std::string>{"cartoon: paused at 1:22.39 (tick 1500)",
                                      "cartoon: paused at 1:22.45 (tick 1501)"}));
  const std::vector<std::string> err = Lines(Text(dir / "cartoon.err"));
  ExpectTheLinesFrameIn(dir, MomentBefore(err, "cartoon-0001.png"), 1500, dir / "cartoon-0001.png");
  EXPECT_NE(MomentBefore(err, "cartoon-0001.png").find("CARTOON_CLOCK=virtual@23:59:00.00 "),
            std::string::npos);
}

testsupport::RgbPicture Shot(const std::string& path) {
  testsupport::RgbPicture picture;
  EXPECT_TRUE(testsupport::ReadPng(path, picture)) << path;
  return picture;
}

// The archive replaced (renamed into place) or written again in place under its lock: the window
// plays the new one from the tick it stood at, paused still, as a fresh start at that tick shows
// it; one the player refuses leaves the show as it was and says why, in the title and in one line.
TEST_P(CartoonOnXvfbPaused, AChangedArchiveIsPlayedFromTheSameTickAndARefusedOneLeavesTheShow) {
  TempDir dir;
  testsupport::WriteFile(dir / "a.qpk", testsupport::ReadFile(SHOW_ARCHIVE));
  testsupport::WriteFile(dir / "b.qpk", testsupport::ShowArchive());
  testsupport::ShowOptions broken;
  broken.omit = {"back1.qim"};  // read at the fade-in, after the moment
  testsupport::WriteFile(dir / "broken.qpk", testsupport::ShowArchive(broken));
  PlayAndPause(dir,
               "key:Pause shoot:1 swap:b.qpk still shoot:2 swap:broken.qpk still shoot:3 "
               "rewrite:a.qpk still shoot:4",
               GetParam());
  const std::vector<std::string> titles = Lines(Text(dir / "titles.txt"));
  ASSERT_EQ(titles.size(), 4u) << Text(dir / "titles.txt");
  const long tick = PausedTick(titles[0]);
  ASSERT_GT(tick, 0) << titles[0];
  EXPECT_EQ(titles[1], titles[0]);
  const std::string refused = "There is no file with this name in resource file";
  EXPECT_EQ(titles[2], titles[0] + "; data.qpk not played: " + refused);
  EXPECT_EQ(titles[3], titles[0]);

  // The pause and the two archives played gave their lines, each at the same tick; the refused
  // archive one line of its own; the half-written one none.
  const std::vector<std::string> err = Lines(Text(dir / "cartoon.err"));
  std::vector<std::string> moments, others;
  for (const std::string& line : err) {
    if (line.rfind("Saved the screen as ", 0) == 0) continue;
    (line.rfind("CARTOON_DISPLAY=none ", 0) == 0 ? moments : others).push_back(line);
  }
  ASSERT_EQ(moments.size(), 3u) << Text(dir / "cartoon.err");
  for (const std::string& line : moments) {
    EXPECT_NE(line.find(" CARTOON_RECORD_FROM=" + std::to_string(tick) + " "), std::string::npos)
        << line;
  }
  EXPECT_EQ(others, (std::vector<std::string>{"The archive data.qpk has changed but cannot be "
                                              "played (" +
                                              refused + "): the show goes on as it was"}));

  // The new archive as a fresh start shows it at that tick; the refused one changed nothing;
  // the first archive written again shows what it showed.
  TempDir fresh;
  testsupport::WriteFile(fresh / "data.qpk", testsupport::ShowArchive());
  ExpectTheLinesFrameIn(fresh, moments[1], tick, dir / "cartoon-0002.png");
  EXPECT_NE(DifferingPixels(Shot(dir / "cartoon-0001.png"), Shot(dir / "cartoon-0002.png")), 0u);
  EXPECT_EQ(DifferingPixels(Shot(dir / "cartoon-0002.png"), Shot(dir / "cartoon-0003.png")), 0u);
  EXPECT_EQ(DifferingPixels(Shot(dir / "cartoon-0001.png"), Shot(dir / "cartoon-0004.png")), 0u);
}

}  // namespace
