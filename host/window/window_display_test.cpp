// The real program in a window on an X server of its own (Xvfb): the window that cannot open, the
// X server that goes away while the show plays, and an end signal while the window is open.
#include <gtest/gtest.h>

#include <string>

#include "testsupport/picture_reader.h"
#include "testsupport/process.h"
#include "testsupport/show_archive.h"

namespace {

using testsupport::TempDir;

// Starts Xvfb, plays the show in a window on it with the real clock and a recording, lets it
// play for two seconds, then does $ACTION: "kill-x" kills the X server, "term" sends SIGTERM to
// the program. Writes how the program ended to "status": its wait status as the shell tells it
// (128 + a signal's number for a death by signal), after "hung" when it did not end within ten
// seconds and had to be killed.
constexpr const char* kScript = R"(
set -u
exec 3< <(exec Xvfb -displayfd 1 -nolisten tcp -screen 0 1024x768x24 2>/dev/null </dev/null)
xvfb=$!
if ! read -r -t 30 number <&3; then echo "Xvfb did not start" >&2; exit 90; fi
DISPLAY=:$number CARTOON_KEYS=0:enter CARTOON_RECORD=show.gif "$CARTOON" \
  >cartoon.out 2>cartoon.err </dev/null &
cartoon=$!
sleep 2
case $ACTION in
  kill-x) kill -KILL $xvfb ;;
  term) kill -TERM $cartoon ;;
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

Ending PlayInAWindowAnd(const TempDir& dir, const std::string& action) {
  testsupport::WriteFile(dir / "data.qpk", testsupport::ShowArchive());
  testsupport::RunOptions options;
  options.directory = dir.path();
  options.env = {{"CARTOON", CARTOON_BINARY}, {"ACTION", action}};
  options.unsetEnv = {"CARTOON_DISPLAY", "CARTOON_CLOCK", "SDL_VIDEODRIVER", "SDL_RENDER_DRIVER",
                      "WAYLAND_DISPLAY"};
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

TEST(CartoonOnXvfb, ALostXServerEndsTheShowAtOnceWithOneLineExit69AndACompleteRecording) {
  TempDir dir;
  const Ending ending = PlayInAWindowAnd(dir, "kill-x");
  EXPECT_EQ(ending.status, "69\n");
  EXPECT_EQ(ending.err.find('\n'), ending.err.size() - 1) << ending.err;
  EXPECT_NE(ending.err.find("display"), std::string::npos) << ending.err;
  ExpectACompleteRecording(dir);
}

// SIGTERM is the program's, not SDL's (which only queued a quit, an end with code 0): the
// recording is completed and the program dies of the signal, whatever its window waits for.
TEST(CartoonOnXvfb, SigtermInAWindowCompletesTheRecordingAndEndsTheProgramByThatSignal) {
  TempDir dir;
  const Ending ending = PlayInAWindowAnd(dir, "term");
  EXPECT_EQ(ending.status, "143\n");  // 128 + SIGTERM's 15, as the shell tells a death by it
  EXPECT_EQ(ending.err, "");
  ExpectACompleteRecording(dir);
}

// With no display at all SDL probes every driver it has; the user sees our line alone.
TEST(CartoonOnXvfb, AWindowThatCannotOpenSaysSoInExactlyOneLineAndExits69) {
  TempDir dir;
  testsupport::WriteFile(dir / "data.qpk", testsupport::ShowArchive());
  testsupport::RunOptions options;
  options.directory = dir.path();
  options.unsetEnv = {"DISPLAY",         "WAYLAND_DISPLAY",   "XDG_RUNTIME_DIR", "CARTOON_DISPLAY",
                      "SDL_VIDEODRIVER", "SDL_RENDER_DRIVER", "CARTOON_RECORD",  "CARTOON_KEYS"};
  const auto run = testsupport::Run(CARTOON_BINARY, {}, options);
  EXPECT_EQ(run.exitCode, 69);
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
  EXPECT_EQ(run.err.rfind("The window cannot be opened: ", 0), 0u) << run.err;
}

}  // namespace
