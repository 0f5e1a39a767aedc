// The web build against the native program: the node form records the same show, frame for
// frame, and the page in headless Chromium shows the same screen. Built and run only when the
// native build is told where the web build is (scripts/test does, after scripts/web).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "testsupport/files.h"
#include "testsupport/picture_reader.h"
#include "testsupport/process.h"
#include "testsupport/show_archive.h"

namespace {

using testsupport::DecodedGif;
using testsupport::RunOptions;
using testsupport::RunResult;
using testsupport::TempDir;

// The closing scenes: of our show from tick 1634 on, and of the test show as well; a key at
// 2000 (1800) ends them, and Enter the program.
struct Show {
  const char* name;
  bool ours;  // the show's own data.qpk, or the test archive
  const char* keys;
};

void PrintTo(const Show& show, std::ostream* out) {
  *out << show.name;
}

std::vector<unsigned char> Archive(bool ours) {
  if (ours) return testsupport::ReadFile(SHOW_ARCHIVE);
  return testsupport::ShowArchive();
}

RunResult RunIn(const TempDir& dir, bool node, const std::map<std::string, std::string>& env) {
  RunOptions options;
  options.directory = dir.path();
  options.env = env;
  options.timeoutSeconds = 300;
  if (node) return testsupport::Run(NODE_PROGRAM, {CARTOON_NODE}, options);
  return testsupport::Run(CARTOON_BINARY, {}, options);
}

class NodeForm : public ::testing::TestWithParam<Show> {};

TEST_P(NodeForm, RecordsTheWholeShowAsTheNativeProgramDoesFrameForFrame) {
  const Show& show = GetParam();
  TempDir native, node;
  std::map<std::string, std::string> env = {{"CARTOON_DISPLAY", "none"},
                                            {"CARTOON_CLOCK", "virtual@23:58:00.00"},
                                            {"CARTOON_KEYS", show.keys},
                                            {"CARTOON_RECORD", "show.gif"}};
  testsupport::WriteFile(native / "data.qpk", Archive(show.ours));
  testsupport::WriteFile(node / "data.qpk", Archive(show.ours));
  const RunResult expected = RunIn(native, false, env);
  const RunResult got = RunIn(node, true, env);
  ASSERT_EQ(expected.exitCode, 0) << expected.err;
  ASSERT_EQ(got.exitCode, 0) << got.err;
  EXPECT_EQ(got.out, expected.out);

  DecodedGif want, have;
  std::string error;
  ASSERT_TRUE(testsupport::ReadGif(native / "show.gif", want, error, false)) << error;
  ASSERT_TRUE(testsupport::ReadGif(node / "show.gif", have, error, false)) << error;
  EXPECT_EQ(have.loopCount, want.loopCount);
  ASSERT_GT(want.frames.size(), 100u);
  ASSERT_EQ(have.frames.size(), want.frames.size());
  for (size_t i = 0; i < want.frames.size(); ++i) {
    ASSERT_EQ(have.frames[i].delay, want.frames[i].delay) << "frame " << i;
    ASSERT_EQ(have.frames[i].screenHash, want.frames[i].screenHash) << "frame " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Shows, NodeForm,
                         ::testing::Values(Show{"OurShow", true, "0:enter,2000:x,2001:enter"},
                                           Show{"TestShow", false, "0:enter,1800:x,1801:enter"}),
                         [](const auto& param) { return std::string(param.param.name); });

// Runs that end early end the same way: the same exit code and the same lines.
struct Ending {
  const char* name;
  bool archive;
  std::map<std::string, std::string> env;
  int exitCode;
  // The line both write on standard error; null when it is the same line to the byte. (Why a
  // window cannot be opened is the backend's own reason.)
  const char* errorLine = nullptr;
};

void PrintTo(const Ending& ending, std::ostream* out) {
  *out << ending.name;
}

class NodeFormEnding : public ::testing::TestWithParam<Ending> {};

TEST_P(NodeFormEnding, EndsAsTheNativeProgramEnds) {
  const Ending& ending = GetParam();
  TempDir native, node;
  if (ending.archive) {
    testsupport::WriteFile(native / "data.qpk", Archive(false));
    testsupport::WriteFile(node / "data.qpk", Archive(false));
  }
  const RunResult expected = RunIn(native, false, ending.env);
  const RunResult got = RunIn(node, true, ending.env);
  EXPECT_EQ(expected.exitCode, ending.exitCode) << expected.err;
  EXPECT_EQ(got.exitCode, expected.exitCode) << got.err;
  EXPECT_EQ(got.out, expected.out);
  if (ending.errorLine == nullptr) {
    EXPECT_EQ(got.err, expected.err);
  } else {
    EXPECT_NE(expected.err.find(ending.errorLine), std::string::npos) << expected.err;
    EXPECT_NE(got.err.find(ending.errorLine), std::string::npos) << got.err;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Endings, NodeFormEnding,
    ::testing::Values(
        Ending{"NoArchive",
               false,
               {{"CARTOON_DISPLAY", "none"}, {"CARTOON_CLOCK", "virtual"}, {"CARTOON_KEYS", "0:x"}},
               2},
        Ending{
            "MalformedClock", true, {{"CARTOON_DISPLAY", "none"}, {"CARTOON_CLOCK", "soon"}}, 64},
        Ending{"NoWindowToOpen",
               true,
               {{"CARTOON_CLOCK", "virtual"},
                {"CARTOON_KEYS", "0:enter"},
                {"DISPLAY", ""},
                {"WAYLAND_DISPLAY", ""}},
               69,
               "The window cannot be opened: "},
        Ending{"KeysRunOut",
               true,
               {{"CARTOON_DISPLAY", "none"},
                {"CARTOON_CLOCK", "virtual"},
                {"CARTOON_KEYS", "0:enter"}},
               124}),
    [](const auto& param) { return std::string(param.param.name); });

// A static web server on 127.0.0.1 at a free port, serving one folder while it lives.
class Server {
 public:
  explicit Server(const std::string& folder) {
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
      execl(PYTHON_PROGRAM, PYTHON_PROGRAM, "-u", "-m", "http.server", "0", "--bind", "127.0.0.1",
            "--directory", folder.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    // "Serving HTTP on 127.0.0.1 port 40951 (http://127.0.0.1:40951/) ..."
    std::string line;
    char c = 0;
    while (line.find('\n') == std::string::npos && read(out[0], &c, 1) == 1) line += c;
    close(out[0]);
    const auto at = line.find("port ");
    if (at != std::string::npos) port_ = std::atoi(line.c_str() + at + 5);
  }
  ~Server() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  std::string Url(const std::string& query) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/index.html?" + query;
  }
  bool Up() const { return port_ > 0; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

// Headless Chromium on a fresh profile, its virtual time running far past the show's end. The
// page's bar is 40 px high; at 1280 x 1000 the screen below it is 1280 x 960.
constexpr int kPageWidth = 1280, kPageHeight = 1000, kBar = 40;

RunResult Chromium(const TempDir& profile, const std::vector<std::string>& what,
                   const std::string& url) {
  std::vector<std::string> args = {
      "--headless=new",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--hide-scrollbars",
      "--force-color-profile=srgb",
      "--user-data-dir=" + profile.path(),
      "--window-size=" + std::to_string(kPageWidth) + "," + std::to_string(kPageHeight),
      "--virtual-time-budget=600000"};
  // Chromium's sandbox refuses to run as root; anyone else keeps it.
  if (geteuid() == 0) args.push_back("--no-sandbox");
  args.insert(args.end(), what.begin(), what.end());
  args.push_back(url);
  RunOptions options;
  options.timeoutSeconds = 300;
  return testsupport::Run(CHROMIUM_PROGRAM, args, options);
}

// The page's files without the show's archive.
void CopyPage(const TempDir& to) {
  for (const char* name : {"index.html", "index.js", "index.wasm"}) {
    std::filesystem::copy_file(std::string(CARTOON_SITE) + "/" + name, to / name);
  }
}

TEST(WebPage, ShowsTheClosingSceneAsTheNativeProgramDrawsIt) {
  // The closing scene ended by Esc, which the line after it does not take: the screen stands
  // still at the scene's last frame while the program waits for Enter.
  const std::string keys = "0:enter,2000:esc";
  TempDir native;
  testsupport::WriteFile(native / "data.qpk", Archive(true));
  const RunResult run = RunIn(native, false,
                              {{"CARTOON_DISPLAY", "none"},
                               {"CARTOON_CLOCK", "virtual"},
                               {"CARTOON_KEYS", keys},
                               {"CARTOON_RECORD", "show.gif"}});
  ASSERT_EQ(run.exitCode, 124) << run.err;  // no key left for the line, headless
  DecodedGif gif;
  std::string error;
  ASSERT_TRUE(testsupport::ReadGif(native / "show.gif", gif, error)) << error;
  ASSERT_FALSE(gif.frames.empty());
  const testsupport::RgbPicture& frame = gif.frames.back().screen;

  TempDir site, profile;
  CopyPage(site);
  std::filesystem::copy_file(SHOW_ARCHIVE, site / "data.qpk");
  const Server server(site.path());
  ASSERT_TRUE(server.Up());
  const RunResult chromium = Chromium(profile, {"--screenshot=" + (site / "page.png")},
                                      server.Url("CARTOON_CLOCK=virtual&CARTOON_KEYS=" + keys));
  ASSERT_FALSE(chromium.timedOut) << chromium.err;
  testsupport::RgbPicture page;
  ASSERT_TRUE(testsupport::ReadPng(site / "page.png", page)) << chromium.err;
  ASSERT_EQ(page.width, kPageWidth);
  ASSERT_EQ(page.height, kPageHeight);

  // Every pixel of the frame, looked at in the middle of where the page draws it (4 x 4.8
  // pixels each): the same colour, within what the browser's colour handling may round.
  int differing = 0;
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      const int px = x * 4 + 2;
      const int py = kBar + static_cast<int>((y + 0.5) * 4.8);
      const uint32_t want = frame.At(x, y), have = page.At(px, py);
      for (int shift : {0, 8, 16}) {
        if (std::abs(static_cast<int>((want >> shift) & 0xFF) -
                     static_cast<int>((have >> shift) & 0xFF)) > 3) {
          ++differing;
          break;
        }
      }
    }
  }
  EXPECT_EQ(differing, 0);
}

// Pages that end before the show: the program's own line is on the page, with its exit code.
struct PageEnding {
  const char* name;
  bool archive;
  const char* query;
  const char* line;
  int exitCode;
};

void PrintTo(const PageEnding& ending, std::ostream* out) {
  *out << ending.name;
}

class WebPageEnding : public ::testing::TestWithParam<PageEnding> {};

TEST_P(WebPageEnding, SaysOnThePageHowTheProgramEnded) {
  const PageEnding& ending = GetParam();
  TempDir site, profile;
  CopyPage(site);
  if (ending.archive) std::filesystem::copy_file(SHOW_ARCHIVE, site / "data.qpk");
  const Server server(site.path());
  ASSERT_TRUE(server.Up());
  const RunResult chromium = Chromium(profile, {"--dump-dom"}, server.Url(ending.query));
  ASSERT_FALSE(chromium.timedOut) << chromium.err;
  EXPECT_NE(chromium.out.find(ending.line), std::string::npos) << chromium.out;
  const std::string said =
      "The program ended with exit code " + std::to_string(ending.exitCode) + ": ";
  const auto at = chromium.out.find(said);
  ASSERT_NE(at, std::string::npos) << chromium.out;
  // The end's message names the program's last line.
  const auto end = chromium.out.find("</span>", at);
  EXPECT_NE(chromium.out.substr(at, end - at).find(ending.line), std::string::npos) << chromium.out;
}

INSTANTIATE_TEST_SUITE_P(
    Endings, WebPageEnding,
    ::testing::Values(
        PageEnding{"NoArchive", false, "CARTOON_CLOCK=virtual&CARTOON_KEYS=0:x",
                   "Resource file is not founded", 2},
        PageEnding{"MalformedKeys", true, "CARTOON_KEYS=soon", "CARTOON_KEYS must be", 64},
        PageEnding{"TheWholeShow", true,
                   "CARTOON_CLOCK=virtual&CARTOON_KEYS=0:enter,2000:x,2001:enter", "x", 0},
        // The browser's clock, on Chromium's virtual time: a page that spun on the clock
        // instead of sleeping would never see it move.
        PageEnding{"TheWholeShowOnTheRealClock", true, "CARTOON_KEYS=0:enter,2000:x,2001:enter",
                   "x", 0}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
