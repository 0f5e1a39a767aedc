// The web build against the native program: the node form records the same show, frame for
// frame, and the page in headless Chromium shows the same screen. The page also fits a phone
// either way round and a desktop window, says how to start and how the program ended where a
// visitor looks, and serves its icons and manifest. Its "Save GIF" downloads the GIF the native
// program records of the same run, and a show of the visitor's own plays, or is refused with the
// native program's words. Built and run only when the native build is told where the web build
// is (scripts/test does, after scripts/web).
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/files.h"
#include "testsupport/picture_reader.h"
#include "testsupport/process.h"
#include "testsupport/show_archive.h"
#ifdef CARTOON_VIDEO_READER
#include "testsupport/video_reader.h"
#endif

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

// Without an archive the program ends at once, and its recording is one black frame encoded on
// a thread started then, long before node's workers have loaded the program.
TEST(NodeForm, RecordsTheBlackScreenOfARunThatEndsAsItStarts) {
  TempDir native, node;
  const std::map<std::string, std::string> env = {{"CARTOON_DISPLAY", "none"},
                                                  {"CARTOON_CLOCK", "virtual"},
                                                  {"CARTOON_KEYS", "0:x"},
                                                  {"CARTOON_RECORD", "show.gif"}};
  const RunResult expected = RunIn(native, false, env);
  const RunResult got = RunIn(node, true, env);
  EXPECT_EQ(expected.exitCode, 2) << expected.err;
  EXPECT_EQ(got.exitCode, expected.exitCode) << got.err;
  EXPECT_EQ(got.err, expected.err);
  const std::vector<unsigned char> want = testsupport::ReadFile(native / "show.gif");
  ASSERT_FALSE(want.empty());
  EXPECT_EQ(testsupport::ReadFile(node / "show.gif"), want);
}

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
  int Port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

// Headless Chromium on a fresh profile, its virtual time running far past the show's end. The
// page's bar is 40 px high; at 1280 x 1000 the screen below it is 1280 x 960.
constexpr int kPageWidth = 1280, kPageHeight = 1000, kBar = 40;

RunResult Chromium(const TempDir& profile, const std::vector<std::string>& what,
                   const std::string& url, int width = kPageWidth, int height = kPageHeight,
                   int budgetMs = 600000) {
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
      "--window-size=" + std::to_string(width) + "," + std::to_string(height),
      "--virtual-time-budget=" + std::to_string(budgetMs)};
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

// Every file of the site (its icons and manifest too), with the show's archive or without it.
void CopySite(const TempDir& to, bool archive) {
  for (const auto& entry : std::filesystem::directory_iterator(CARTOON_SITE)) {
    if (entry.path().filename() == "data.qpk") continue;
    std::filesystem::copy(entry.path(), to / entry.path().filename().string(),
                          std::filesystem::copy_options::recursive);
  }
  if (archive) std::filesystem::copy_file(SHOW_ARCHIVE, to / "data.qpk");
}

// A page of the test's own that holds the show's page in a frame of the size after its '#'
// (probe.html?SETTINGS#390x844: a phone's viewport, which a browser window, at least 500 pixels
// wide and with its own bars, cannot give the page) and writes down, as it goes, where the page's
// parts are and whether they are shown: one line "NAME SHOWN LEFT TOP RIGHT BOTTOM" each, in the
// page's own pixels.
constexpr const char* kProbe = R"(<!doctype html>
<html><body style="margin:0">
<iframe id="page" style="display:block;border:0"></iframe>
<pre id="seen"></pre>
<script>
const page = document.getElementById('page');
const [width, height] = location.hash.slice(1).split('x');
page.style.width = width + 'px';
page.style.height = height + 'px';
page.src = 'index.html' + location.search;
let hintSeen = false;
function box(name, e) {
  if (!e) return name + ' missing\n';
  const r = e.getBoundingClientRect();
  const style = page.contentWindow.getComputedStyle(e);
  const shown = !e.closest('[hidden]') && style.display !== 'none' &&
                style.visibility !== 'hidden' && r.width > 0 && r.height > 0;
  return [name, shown ? 1 : 0, r.left, r.top, r.right, r.bottom].join(' ') + '\n';
}
function look() {
  const d = page.contentDocument;
  if (!d || !d.getElementById('screen')) return;
  const w = page.contentWindow;
  let text = 'viewport 1 0 0 ' + w.innerWidth + ' ' + w.innerHeight + '\n';
  for (const id of ['bar', 'screen', 'hint', 'end', 'again', 'fullscreen', 'save'])
    text += box(id, d.getElementById(id));
  text += box('title', d.querySelector('#bar .title'));
  if (text.includes('\nhint 1 ')) hintSeen = true;
  text += 'hintseen ' + (hintSeen ? 1 : 0) + '\n';
  text += 'state ' + (d.body.dataset.show || 'none') + '\n';
  text += 'hinttext ' + d.getElementById('hint').textContent + '\n';
  text += 'ending ' + d.getElementById('ending').textContent + '\n';
  document.getElementById('seen').textContent = text;
}
setInterval(look, 100);
</script>
</body></html>
)";

struct Box {
  bool shown = false;
  double left = 0, top = 0, right = 0, bottom = 0;
  double Width() const { return right - left; }
  double Height() const { return bottom - top; }
};

std::ostream& operator<<(std::ostream& out, const Box& box) {
  return out << (box.shown ? "shown" : "hidden") << " at (" << box.left << ", " << box.top << ")-("
             << box.right << ", " << box.bottom << ")";
}

// Half a pixel either way: the layout's fractions.
constexpr double kSlack = 0.5;

bool Within(const Box& inner, const Box& outer) {
  return inner.left >= outer.left - kSlack && inner.top >= outer.top - kSlack &&
         inner.right <= outer.right + kSlack && inner.bottom <= outer.bottom + kSlack;
}

bool Overlap(const Box& a, const Box& b) {
  return a.left < b.right - kSlack && b.left < a.right - kSlack && a.top < b.bottom - kSlack &&
         b.top < a.bottom - kSlack;
}

// What the probe saw last: the boxes by name, the page's state and its end's words.
struct Seen {
  std::map<std::string, Box> boxes;
  bool hintSeen = false;
  std::string state, hintText, ending, dump;
  const Box& operator[](const std::string& name) { return boxes[name]; }
};

Seen Probe(const std::string& query, int width, int height, bool archive, int budgetMs) {
  Seen seen;
  TempDir site, profile;
  CopySite(site, archive);
  testsupport::WriteFile(site / "probe.html", std::string(kProbe));
  const Server server(site.path());
  EXPECT_TRUE(server.Up());
  const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/probe.html?" +
                          query + "#" + std::to_string(width) + "x" + std::to_string(height);
  const RunResult chromium =
      Chromium(profile, {"--dump-dom"}, url, kPageWidth, kPageHeight, budgetMs);
  EXPECT_FALSE(chromium.timedOut) << chromium.err;
  seen.dump = chromium.out;
  const auto from = chromium.out.find("<pre id=\"seen\">");
  const auto to = chromium.out.find("</pre>", from);
  if (from == std::string::npos || to == std::string::npos) return seen;
  std::istringstream lines(chromium.out.substr(from + 15, to - from - 15));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string name;
    words >> name;
    if (name == "hintseen") {
      int value = 0;
      words >> value;
      seen.hintSeen = value != 0;
    } else if (name == "state") {
      words >> seen.state;
    } else if (name == "hinttext") {
      seen.hintText = line.substr(name.size() + 1);
    } else if (name == "ending") {
      seen.ending = line.substr(name.size() + 1);
    } else {
      Box box;
      int shown = 0;
      if (words >> shown >> box.left >> box.top >> box.right >> box.bottom) {
        box.shown = shown != 0;
        seen.boxes[name] = box;
      }
    }
  }
  return seen;
}

struct Window {
  const char* name;
  int width, height;
  bool portrait;
};

void PrintTo(const Window& window, std::ostream* out) {
  *out << window.name;
}

class WebPageLayout : public ::testing::TestWithParam<Window> {};

TEST_P(WebPageLayout, SaysHowToStartBesideTheWholeScreenWithTheBarOnOneLine) {
  const Window& window = GetParam();
  // The browser's clock, and no key: the program waits for Enter at its first line.
  Seen seen = Probe("", window.width, window.height, true, 10000);
  ASSERT_EQ(seen.state, "start") << seen.dump;
  const Box viewport = seen["viewport"];
  ASSERT_EQ(viewport.Width(), window.width);
  ASSERT_EQ(viewport.Height(), window.height);

  // The whole PC screen is on the page, at 4:3: across the whole width of a phone held upright,
  // down the whole height below the bar otherwise.
  const Box screen = seen["screen"];
  const Box bar = seen["bar"];
  EXPECT_TRUE(screen.shown) << screen;
  EXPECT_TRUE(Within(screen, viewport)) << screen;
  EXPECT_NEAR(screen.Width() * 3, screen.Height() * 4, 2) << screen;
  EXPECT_NEAR(screen.top, bar.bottom, kSlack) << screen;
  if (window.portrait) {
    EXPECT_NEAR(screen.Width(), window.width, kSlack) << screen;
  } else {
    EXPECT_NEAR(screen.bottom, window.height, kSlack) << screen;
  }

  // The words that say how to start are in sight and beside the screen, never over it.
  const Box hint = seen["hint"];
  EXPECT_TRUE(hint.shown) << hint;
  EXPECT_TRUE(Within(hint, viewport)) << hint;
  EXPECT_FALSE(Overlap(hint, screen)) << hint << " and the screen " << screen;
  EXPECT_EQ(seen.hintText, "Press Enter or tap the screen to start");

  // The bar's title, buttons (and the words, when they are in it) are on its one line, side by
  // side.
  EXPECT_NEAR(bar.Height(), kBar, kSlack) << bar;
  std::vector<Box> items = {seen["title"], seen["fullscreen"], seen["save"]};
  if (Within(hint, bar)) items.push_back(hint);
  std::sort(items.begin(), items.end(), [](const Box& a, const Box& b) { return a.left < b.left; });
  for (size_t i = 0; i < items.size(); ++i) {
    EXPECT_TRUE(items[i].shown) << items[i];
    EXPECT_TRUE(Within(items[i], bar)) << items[i] << " in the bar " << bar;
    if (i > 0) {
      EXPECT_FALSE(Overlap(items[i - 1], items[i])) << items[i - 1] << " " << items[i];
    }
  }
  EXPECT_FALSE(seen["end"].shown);
}

TEST_P(WebPageLayout, ShowsASettingsErrorAndPlayAgainWithinTheFirstScreenful) {
  const Window& window = GetParam();
  Seen seen = Probe("CARTOON_KEYS=soon", window.width, window.height, true, 10000);
  ASSERT_EQ(seen.state, "over") << seen.dump;
  EXPECT_NE(seen.ending.find("The program ended with exit code 64: CARTOON_KEYS must be"),
            std::string::npos)
      << seen.ending;
  const Box viewport = seen["viewport"];
  const Box end = seen["end"];
  const Box again = seen["again"];
  EXPECT_TRUE(end.shown) << end;
  EXPECT_TRUE(Within(end, viewport)) << end;
  EXPECT_TRUE(again.shown) << again;
  EXPECT_TRUE(Within(again, end)) << again;
  // Where the screen is: over it.
  EXPECT_TRUE(Overlap(end, seen["screen"])) << end << " and the screen " << seen["screen"];
  EXPECT_FALSE(seen["hint"].shown);
}

INSTANTIATE_TEST_SUITE_P(Windows, WebPageLayout,
                         ::testing::Values(Window{"PhoneUpright", 390, 844, true},
                                           Window{"PhoneOnItsSide", 844, 390, false},
                                           Window{"Desktop", 1280, 800, false}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(WebPage, SaysHowToStartUntilTheShowPlaysAndHowToGoOnWithoutTheArchive) {
  // A key at tick 100 (about 5.5 s) on the browser's clock: the program waits for it first.
  Seen playing = Probe("CARTOON_KEYS=100:enter", 390, 844, true, 30000);
  EXPECT_TRUE(playing.hintSeen);
  EXPECT_EQ(playing.state, "playing") << playing.dump;
  EXPECT_FALSE(playing["hint"].shown) << playing["hint"];
  EXPECT_FALSE(playing["end"].shown);

  // Without the archive the program's wait is for the key after its message.
  Seen missing = Probe("", 844, 390, false, 10000);
  EXPECT_TRUE(missing["hint"].shown) << missing.dump;
  EXPECT_EQ(missing.hintText, "Press Enter or tap the screen to go on");
}

// GET of one path from the server at port, as HTTP/1.0, with the request's Accept-Encoding when
// one is given: the status, the headers (their names in lower case) and the body as sent.
struct Response {
  int status = 0;
  std::map<std::string, std::string> headers;
  std::string body;
  std::string Header(const std::string& name) const {
    const auto found = headers.find(name);
    return found == headers.end() ? std::string() : found->second;
  }
};

Response Get(int port, const std::string& path, const std::string& acceptEncoding = "") {
  Response response;
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return response;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string reply;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n";
    if (!acceptEncoding.empty()) request += "Accept-Encoding: " + acceptEncoding + "\r\n";
    request += "\r\n";
    if (write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
      char buffer[65536];
      for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) reply.append(buffer, got);
    }
  }
  close(fd);
  // "HTTP/1.0 200 OK\r\nName: value\r\n...\r\n\r\nbody"
  const auto space = reply.find(' ');
  const auto body = reply.find("\r\n\r\n");
  if (space == std::string::npos || body == std::string::npos) return response;
  response.status = std::atoi(reply.c_str() + space + 1);
  std::istringstream lines(reply.substr(0, body));
  std::string line;
  std::getline(lines, line);  // the status line
  while (std::getline(lines, line)) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto value = line.find_first_not_of(' ', colon + 1);
    const auto end = line.find_last_not_of("\r ");
    response.headers[name] =
        value == std::string::npos || end < value ? "" : line.substr(value, end - value + 1);
  }
  response.body = reply.substr(body + 4);
  return response;
}

Response Get(const Server& server, const std::string& path) {
  return Get(server.Port(), path);
}

// The width and height a PNG's header gives; 0 x 0 for anything else.
std::pair<int, int> PngSize(const std::string& bytes) {
  if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
      bytes.compare(12, 4, "IHDR") != 0) {
    return {0, 0};
  }
  auto big = [&](size_t at) {
    return static_cast<int>(static_cast<unsigned char>(bytes[at]) << 24 |
                            static_cast<unsigned char>(bytes[at + 1]) << 16 |
                            static_cast<unsigned char>(bytes[at + 2]) << 8 |
                            static_cast<unsigned char>(bytes[at + 3]));
  };
  return {big(16), big(20)};
}

TEST(WebPage, ServesItsFaviconAndManifestWithTheIconsTheyName) {
  TempDir site;
  CopySite(site, false);
  const Server server(site.path());
  ASSERT_TRUE(server.Up());
  const Response page = Get(server, "/index.html");
  ASSERT_EQ(page.status, 200);

  // Every file the page links is served.
  const std::regex link("<link rel=\"([a-z- ]+)\"[^>]*href=\"([^\"]+)\"");
  std::map<std::string, std::string> linked;
  for (auto it = std::sregex_iterator(page.body.begin(), page.body.end(), link);
       it != std::sregex_iterator(); ++it) {
    linked.emplace((*it)[1], (*it)[2]);
    EXPECT_EQ(Get(server, "/" + (*it)[2].str()).status, 200) << (*it)[2];
  }
  ASSERT_EQ(linked["icon"], "favicon.ico");  // the first icon named
  ASSERT_EQ(linked["manifest"], "manifest.webmanifest");

  // /favicon.ico, which browsers ask for unbidden: an icon file of PNG images, 16, 32 and 48
  // pixels square.
  const Response favicon = Get(server, "/favicon.ico");
  ASSERT_EQ(favicon.status, 200);
  const std::string& ico = favicon.body;
  ASSERT_GE(ico.size(), 6u);
  ASSERT_EQ(ico.substr(0, 4), std::string("\0\0\1\0", 4));
  const int count = static_cast<unsigned char>(ico[4]);
  const int kFaviconSides[] = {16, 32, 48};
  ASSERT_EQ(count, 3);
  ASSERT_GE(ico.size(), 6u + 16u * count);
  for (int i = 0; i < count; ++i) {
    const size_t entry = 6 + 16 * i;
    uint32_t size = 0, offset = 0;
    std::memcpy(&size, ico.data() + entry + 8, 4);
    std::memcpy(&offset, ico.data() + entry + 12, 4);
    ASSERT_LE(offset + size, ico.size());
    const int side = static_cast<unsigned char>(ico[entry]);
    EXPECT_EQ(side, kFaviconSides[i]);
    EXPECT_EQ(PngSize(ico.substr(offset, size)), std::make_pair(side, side)) << i;
  }

  // The manifest names the show and icons that are served at the sizes it gives, one of them
  // large enough for a phone's home screen.
  const Response manifest = Get(server, "/manifest.webmanifest");
  ASSERT_EQ(manifest.status, 200);
  EXPECT_NE(manifest.body.find("\"name\": \"cartoon: A Minute to Midnight\""), std::string::npos);
  const std::regex icon("\"src\": \"([^\"]+)\", \"sizes\": \"([0-9]+)x([0-9]+)\"");
  int icons = 0, largest = 0;
  for (auto it = std::sregex_iterator(manifest.body.begin(), manifest.body.end(), icon);
       it != std::sregex_iterator(); ++it) {
    ++icons;
    const Response png = Get(server, "/" + (*it)[1].str());
    EXPECT_EQ(png.status, 200) << (*it)[1];
    const std::pair<int, int> size = {std::stoi((*it)[2]), std::stoi((*it)[3])};
    EXPECT_EQ(PngSize(png.body), size) << (*it)[1];
    largest = std::max(largest, size.first);
  }
  EXPECT_GE(icons, 2);
  EXPECT_GE(largest, 192);
}

// The one frame of tick a native headless run records with these settings, of our show or of
// another archive.
testsupport::RgbPicture NativeFrame(const std::string& clock, const std::string& keys, long tick,
                                    const std::vector<unsigned char>& archive = Archive(true)) {
  TempDir native;
  testsupport::WriteFile(native / "data.qpk", archive);
  const RunResult run = RunIn(native, false,
                              {{"CARTOON_DISPLAY", "none"},
                               {"CARTOON_CLOCK", clock},
                               {"CARTOON_KEYS", keys},
                               {"CARTOON_RECORD", "moment.gif"},
                               {"CARTOON_RECORD_FROM", std::to_string(tick)},
                               {"CARTOON_RECORD_TO", std::to_string(tick)}});
  EXPECT_EQ(run.exitCode, 124) << run.err;  // the show goes on after the moment, then gives up
  DecodedGif gif;
  std::string error;
  EXPECT_TRUE(testsupport::ReadGif(native / "moment.gif", gif, error)) << error;
  if (gif.frames.size() != 1) {
    ADD_FAILURE() << gif.frames.size() << " frames";
    return {};
  }
  return gif.frames[0].screen;
}

// How many of the frame's pixels the page's screen below its bar shows otherwise (4 x 4.8 page
// pixels each), beyond what the browser's colour handling may round.
int DifferencesOnThePage(const testsupport::RgbPicture& frame,
                         const testsupport::RgbPicture& page) {
  int differing = 0;
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      const uint32_t want = frame.At(x, y);
      const uint32_t have = page.At(x * 4 + 2, kBar + static_cast<int>((y + 0.5) * 4.8));
      for (int shift : {0, 8, 16}) {
        if (std::abs(static_cast<int>((want >> shift) & 0xFF) -
                     static_cast<int>((have >> shift) & 0xFF)) > 3) {
          ++differing;
          break;
        }
      }
    }
  }
  return differing;
}

// The page at an address, as a screenshot and as its document.
struct Opened {
  testsupport::RgbPicture screenshot;
  std::string dom;
};

Opened Open(const std::string& query) {
  Opened opened;
  TempDir site, profile, again;
  CopyPage(site);
  std::filesystem::copy_file(SHOW_ARCHIVE, site / "data.qpk");
  const Server server(site.path());
  EXPECT_TRUE(server.Up());
  const RunResult shot = Chromium(profile, {"--screenshot=" + (site / "page.png")},
                                  server.Url(query), kPageWidth, kPageHeight, 30000);
  EXPECT_FALSE(shot.timedOut) << shot.err;
  EXPECT_TRUE(testsupport::ReadPng(site / "page.png", opened.screenshot)) << shot.err;
  const RunResult dom =
      Chromium(again, {"--dump-dom"}, server.Url(query), kPageWidth, kPageHeight, 30000);
  EXPECT_FALSE(dom.timedOut) << dom.err;
  opened.dom = dom.out;
  return opened;
}

// The address of the page's "Copy link", as its document has it.
std::string LinkIn(const std::string& dom) {
  std::smatch found;
  if (!std::regex_search(dom, found, std::regex("<a id=\"link\"[^>]* href=\"([^\"]*)\"")))
    return "";
  return std::regex_replace(found[1].str(), std::regex("&amp;"), "&");
}

// The settings of an address's query, by name.
std::map<std::string, std::string> QueryOf(const std::string& link) {
  std::map<std::string, std::string> settings;
  const auto query = link.find('?');
  if (query == std::string::npos) return settings;
  std::istringstream items(link.substr(query + 1));
  for (std::string item; std::getline(items, item, '&');) {
    const auto equals = item.find('=');
    if (equals != std::string::npos) settings[item.substr(0, equals)] = item.substr(equals + 1);
  }
  return settings;
}

TEST(WebPage, OpensPausedAtTheMomentOfItsAddressShowingThatFrameAndLinksToIt) {
  const std::string clock = "virtual@12:00:00.00", keys = "0:enter,2000:x";
  const Opened page = Open("CARTOON_CLOCK=" + clock + "&CARTOON_KEYS=" + keys + "&t=700");
  ASSERT_EQ(page.screenshot.width, kPageWidth);
  EXPECT_EQ(DifferencesOnThePage(NativeFrame(clock, keys, 700), page.screenshot), 0);
  // Paused there: the controls say so, and the link holds the same moment.
  EXPECT_NE(page.dom.find("aria-label=\"Play\""), std::string::npos);
  EXPECT_NE(page.dom.find("<span id=\"clock\">0:38.45</span>"), std::string::npos);
  const auto link = QueryOf(LinkIn(page.dom));
  EXPECT_EQ(link, (std::map<std::string, std::string>{
                      {"CARTOON_CLOCK", clock}, {"CARTOON_KEYS", keys}, {"t", "700"}}))
      << LinkIn(page.dom);
}

TEST(WebPage, AMomentTypedByHandOnTheRealClockLinksToTheStartItPlayedFrom) {
  // The browser's clock starts the run: the link names its start, and opened, the link shows
  // the frame that its settings record natively.
  const Opened typed = Open("CARTOON_KEYS=0:enter&t=500");
  const auto link = QueryOf(LinkIn(typed.dom));
  ASSERT_EQ(link.size(), 3u) << LinkIn(typed.dom);
  ASSERT_EQ(link.at("CARTOON_CLOCK").rfind("virtual@", 0), 0u) << LinkIn(typed.dom);
  EXPECT_EQ(link.at("CARTOON_KEYS"), "0:enter");
  EXPECT_EQ(link.at("t"), "500");
  const testsupport::RgbPicture frame = NativeFrame(link.at("CARTOON_CLOCK"), "0:enter", 500);
  const Opened linked =
      Open("CARTOON_CLOCK=" + link.at("CARTOON_CLOCK") + "&CARTOON_KEYS=0:enter&t=500");
  EXPECT_EQ(DifferencesOnThePage(frame, linked.screenshot), 0);
}

// A page of the test's own that holds the show's page in a frame the size of Chromium's window and
// works it as a visitor would, by the steps of its script (probe.js): the functions below, and
// note(name, value), which it writes down, one line "NAME VALUE" each, for the test.
constexpr const char* kVisitor = R"(<!doctype html>
<html><body style="margin:0">
<iframe id="page" style="display:block;border:0;width:1280px;height:1000px"></iframe>
<pre id="seen"></pre>
<script>
const page = document.getElementById('page');
page.src = 'index.html' + location.search;
const notes = {};
function note(name, value) {
  notes[name] = value;
  document.getElementById('seen').textContent =
      Object.keys(notes).map(key => key + ' ' + notes[key]).join('\n') + '\n';
}
function $(id) { return page.contentDocument.getElementById(id); }
function ready() { return page.contentDocument && page.contentDocument.body && $('screen'); }
function press(code) {
  for (const type of ['keydown', 'keyup'])
    page.contentWindow.dispatchEvent(new page.contentWindow.KeyboardEvent(type, { code: code }));
}
// The moment shown, as the page's time controls hold it for a script that follows the page.
function tick() {
  const at = $('time').dataset.tick;
  return at === undefined ? -1 : Number(at);
}
// The PC's screen on the page's canvas, the middle of each of its 320 x 200 pixels, as hex RGB.
function screenHex() {
  const canvas = $('screen');
  const all = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
  let hex = '';
  for (let y = 0; y < 200; ++y) {
    for (let x = 0; x < 320; ++x) {
      const at = (Math.floor((y + 0.5) * canvas.height / 200) * canvas.width +
                  Math.floor((x + 0.5) * canvas.width / 320)) * 4;
      for (let c = 0; c < 3; ++c) hex += all[at + c].toString(16).padStart(2, '0');
    }
  }
  return hex;
}
</script>
<script src="probe.js"></script>
</body></html>
)";

// What the visitor's probe wrote down, by name.
std::map<std::string, std::string> Visit(const TempDir& site, const TempDir& profile,
                                         const std::string& probe, const std::string& query,
                                         int budgetMs) {
  testsupport::WriteFile(site / "probe.html", std::string(kVisitor));
  testsupport::WriteFile(site / "probe.js", probe);
  const Server server(site.path());
  EXPECT_TRUE(server.Up());
  const RunResult chromium =
      Chromium(profile, {"--dump-dom"},
               "http://127.0.0.1:" + std::to_string(server.Port()) + "/probe.html?" + query,
               kPageWidth, kPageHeight, budgetMs);
  EXPECT_FALSE(chromium.timedOut) << chromium.err;
  std::map<std::string, std::string> notes;
  const auto from = chromium.out.find("<pre id=\"seen\">");
  const auto to = chromium.out.find("</pre>", from);
  if (from == std::string::npos || to == std::string::npos) return notes;
  std::istringstream lines(chromium.out.substr(from + 15, to - from - 15));
  for (std::string line; std::getline(lines, line);) {
    const auto space = line.find(' ');
    if (space != std::string::npos) notes[line.substr(0, space)] = line.substr(space + 1);
  }
  return notes;
}

// How many of the frame's pixels the canvas, as the probe's screenHex() read it, shows otherwise.
int DifferencesOnTheCanvas(const testsupport::RgbPicture& frame, const std::string& hex) {
  if (frame.width != 320 || frame.height != 200 || hex.size() != 320u * 200u * 6u) {
    ADD_FAILURE() << frame.width << " x " << frame.height << ", " << hex.size() << " digits";
    return -1;
  }
  int differing = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const auto have =
          static_cast<uint32_t>(std::stoul(hex.substr((y * 320 + x) * 6, 6), nullptr, 16));
      if (have != (frame.At(x, y) & 0xFFFFFF)) ++differing;
    }
  }
  return differing;
}

TEST(WebPage, AFrameOnAndTheScrubberMoveThePausedShowToTheFramesTheNativeProgramDraws) {
  // Opened paused at tick 300: a frame on is tick 301, and the scrubber at 200 goes back there.
  const std::string probe = R"(
let step = 'open';
setInterval(() => {
  if (!ready()) return;
  if (step === 'open' && tick() === 300 && $('play').ariaLabel === 'Play') {
    $('forward').click();
    step = 'forward';
  } else if (step === 'forward' && tick() === 301) {
    note('forward', screenHex());
    $('scrub').value = '200';
    $('scrub').dispatchEvent(new Event('input'));
    $('scrub').dispatchEvent(new Event('change'));
    step = 'scrubbed';
  } else if (step === 'scrubbed' && tick() === 200) {
    step = 'done';
    setTimeout(() => {
      note('paused', $('play').ariaLabel === 'Play' ? 1 : 0);
      note('scrubbed', screenHex());
    }, 300);
  }
}, 20);
)";
  const std::string clock = "virtual@12:00:00.00", keys = "0:enter";
  TempDir site, profile;
  CopySite(site, true);
  auto notes = Visit(site, profile, probe,
                     "CARTOON_CLOCK=" + clock + "&CARTOON_KEYS=" + keys + "&t=300", 30000);
  ASSERT_EQ(notes.count("forward"), 1u) << "no frame on";
  EXPECT_EQ(DifferencesOnTheCanvas(NativeFrame(clock, keys, 301), notes.at("forward")), 0);
  ASSERT_EQ(notes.count("scrubbed"), 1u) << "the scrubber moved nothing";
  EXPECT_EQ(notes.at("paused"), "1");
  EXPECT_EQ(DifferencesOnTheCanvas(NativeFrame(clock, keys, 200), notes.at("scrubbed")), 0);
}

TEST(WebPage, KeepsTheLinkOnTheMomentWhereTheVisitorCanUseItAndOnTheRunsKeysAlways) {
  // On the browser's clock: Enter starts the show and a key the show passes over goes into the
  // run at tick 40 or so. At 60 the visitor points at the link, at 80 lets it go and at 100
  // pauses.
  const std::string probe = R"(
const linked = () => {
  const found = /[?&]t=([0-9]+)/.exec($('link').href);
  return found ? Number(found[1]) : -1;
};
const pointer = type => $('link').dispatchEvent(new page.contentWindow.PointerEvent(type));
let step = 'start';
setInterval(() => {
  if (!ready()) return;
  if (step === 'start' && page.contentDocument.body.dataset.show === 'start') {
    press('Enter');
    step = 'key';
  } else if (step === 'key' && tick() >= 40) {
    press('KeyA');
    step = 'point';
  } else if (step === 'point' && tick() >= 60) {
    note('keys', decodeURIComponent($('link').href.replace(/.*CARTOON_KEYS=([^&]*).*/, '$1')));
    pointer('pointerenter');
    step = 'pointed';
  } else if (step === 'pointed' && tick() >= 80) {
    note('pointed', linked() - tick());
    pointer('pointerleave');
    step = 'left';
  } else if (step === 'left' && tick() >= 100) {
    $('play').click();
    step = 'pausing';
  } else if (step === 'pausing' && $('play').ariaLabel === 'Play') {
    note('paused', linked() - tick());
    step = 'done';
  }
}, 20);
)";
  TempDir site, profile;
  CopySite(site, true);
  auto notes = Visit(site, profile, probe, "", 30000);
  ASSERT_EQ(notes.count("paused"), 1u) << "never paused";
  EXPECT_NE(notes.at("keys").find(":a"), std::string::npos) << notes.at("keys");
  // The link stands at the moment shown, to the tick.
  EXPECT_EQ(notes.at("pointed"), "0");
  EXPECT_EQ(notes.at("paused"), "0");
}

// A fresh profile whose downloads go, unasked, into folder.
void DownloadInto(const TempDir& profile, const TempDir& folder) {
  std::filesystem::create_directories(profile / "Default");
  testsupport::WriteFile(profile / "Default/Preferences",
                         std::string(R"({"download": {"default_directory": ")") + folder.path() +
                             R"(", "prompt_for_download": false}})");
}

// The GIF a native headless run records of a run of the page up to its tick, with the page's link
// for the clock and the keys.
std::vector<unsigned char> NativeRecording(const std::string& link, long from, long to) {
  const auto settings = QueryOf(link);
  std::string keys;
  std::istringstream items(settings.count("CARTOON_KEYS") ? settings.at("CARTOON_KEYS") : "");
  for (std::string item; std::getline(items, item, ',');) {
    if (std::stol(item.substr(0, item.find(':'))) <= to) keys += (keys.empty() ? "" : ",") + item;
  }
  TempDir native;
  testsupport::WriteFile(native / "data.qpk", Archive(true));
  std::map<std::string, std::string> env = {{"CARTOON_DISPLAY", "none"},
                                            {"CARTOON_CLOCK", settings.at("CARTOON_CLOCK")},
                                            {"CARTOON_KEYS", keys},
                                            {"CARTOON_RECORD", "run.gif"},
                                            {"CARTOON_RECORD_TO", std::to_string(to)}};
  if (from > 0) env["CARTOON_RECORD_FROM"] = std::to_string(from);
  const RunResult run = RunIn(native, false, env);
  EXPECT_EQ(run.exitCode, 124) << run.err;  // the show goes on after the tick, then gives up
  return testsupport::ReadFile(native / "run.gif");
}

// What a visitor saves as a GIF: the run so far, or a stretch marked on the way.
struct Saving {
  const char* name;
  bool marked;
};

void PrintTo(const Saving& saving, std::ostream* out) {
  *out << saving.name;
}

class WebPageSavesGif : public ::testing::TestWithParam<Saving> {};

TEST_P(WebPageSavesGif, SavesTheGifTheNativeProgramRecordsOfTheSameRunWhileTheShowPlaysOn) {
  // Enter starts the show and a key the show passes over goes into the run. Marking, the visitor
  // pauses at tick 150 or so, marks the stretch's start with [ and plays on, and marks its end
  // with the button a second later. At tick 250 or so the visitor saves the GIF.
  const std::string probe =
      std::string("const marking = ") + (GetParam().marked ? "true" : "false") + ";\n" + R"(
let step = 'start', asked = -1, from = -1, to = -1, seenProgress = false;
setInterval(() => {
  if (!ready()) return;
  if (!$('recording').hidden && $('recording').value > 0) seenProgress = true;
  if (step === 'start' && page.contentDocument.body.dataset.show === 'start') {
    press('Enter');
    step = 'key';
  } else if (step === 'key' && tick() >= 100) {
    press('KeyA');
    step = marking ? 'pause' : 'save';
  } else if (step === 'pause' && tick() >= 150) {
    $('play').click();
    step = 'mark';
  } else if (step === 'mark' && $('play').ariaLabel === 'Play') {
    from = tick();
    press('BracketLeft');
    $('play').click();
    step = 'end';
  } else if (step === 'end' && tick() >= from + 20) {
    to = tick();
    $('markto').click();
    step = 'save';
  } else if (step === 'save' && tick() >= 250) {
    asked = tick();
    $('savegif').click();
    step = 'saving';
  } else if (step === 'saving' && !$('saved').hidden) {
    step = 'saved';
    note('asked', asked);
    note('from', from);
    note('to', to);
    note('name', $('savedgif').download);
    note('progress', seenProgress ? 1 : 0);
    note('link', $('link').href);
    // The show plays on: a second later it stands further.
    const then = tick();
    setTimeout(() => note('later', tick() - then), 1000);
  }
}, 20);
)";
  TempDir site, profile, downloads;
  CopySite(site, true);
  DownloadInto(profile, downloads);
  auto notes = Visit(site, profile, probe, "", 60000);
  ASSERT_EQ(notes.count("name"), 1u) << "never saved: " << notes["step"];
  const long asked = std::stol(notes.at("asked"));
  EXPECT_GE(asked, 250);
  long from = 0, to = asked;
  if (GetParam().marked) {
    from = std::stol(notes.at("from"));
    to = std::stol(notes.at("to"));
    EXPECT_LT(to, asked);
    EXPECT_GE(from, 150);
    EXPECT_EQ(notes.at("name"),
              "cartoon-t" + std::to_string(from) + "-t" + std::to_string(to) + ".gif");
  } else {
    EXPECT_EQ(notes.at("name"), "cartoon-t" + std::to_string(asked) + ".gif");
  }
  EXPECT_EQ(notes.at("progress"), "1");
  EXPECT_GT(std::stol(notes.at("later")), 0);

  const std::string link = std::regex_replace(notes.at("link"), std::regex("&amp;"), "&");
  const auto keys = QueryOf(link)["CARTOON_KEYS"];
  EXPECT_NE(keys.find(":enter,"), std::string::npos) << link;
  EXPECT_NE(keys.find(":a"), std::string::npos) << link;
  const std::vector<unsigned char> saved = testsupport::ReadFile(downloads / notes.at("name"));
  const std::vector<unsigned char> native = NativeRecording(link, from, to);
  ASSERT_GT(native.size(), 1000u);
  EXPECT_TRUE(saved == native) << "the page saved " << saved.size() << " bytes, natively "
                               << native.size();
}

INSTANTIATE_TEST_SUITE_P(Savings, WebPageSavesGif,
                         ::testing::Values(Saving{"TheRunSoFar", false},
                                           Saving{"AMarkedStretch", true}),
                         [](const auto& param) { return std::string(param.param.name); });

#ifdef CARTOON_VIDEO_READER
TEST(WebPage, SavesAVideoOfTheRunFrameForFrameAsTheGifWhereTheBrowserCanEncodeOne) {
  // Enter starts the show, and at tick 120 or so the visitor saves the video.
  const std::string probe = R"(
let step = 'start', asked = -1;
setInterval(() => {
  if (!ready()) return;
  if (step === 'start' && page.contentDocument.body.dataset.show === 'start') {
    press('Enter');
    step = 'save';
  } else if (step === 'save' && tick() >= 120) {
    if ($('savevideo').hidden) {
      note('novideo', 1);
      step = 'none';
      return;
    }
    asked = tick();
    $('savevideo').click();
    step = 'saving';
  } else if (step === 'saving' && !$('saved').hidden) {
    step = 'saved';
    note('asked', asked);
    note('name', $('savedgif').download);
    note('link', $('link').href);
  }
}, 20);
)";
  TempDir site, profile, downloads;
  CopySite(site, true);
  DownloadInto(profile, downloads);
  auto notes = Visit(site, profile, probe, "", 120000);
  if (notes.count("novideo")) GTEST_SKIP() << "this browser cannot encode VP9";
  ASSERT_EQ(notes.count("name"), 1u) << "never saved";
  const long asked = std::stol(notes.at("asked"));
  EXPECT_EQ(notes.at("name"), "cartoon-t" + std::to_string(asked) + ".webm");

  TempDir native;
  testsupport::WriteFile(
      native / "run.gif",
      NativeRecording(std::regex_replace(notes.at("link"), std::regex("&amp;"), "&"), 0, asked));
  DecodedGif gif;
  std::string error;
  ASSERT_TRUE(testsupport::ReadGif(native / "run.gif", gif, error)) << error;
  ASSERT_GT(gif.frames.size(), 10u);

  testsupport::VideoReader video;
  ASSERT_TRUE(video.Open(downloads / notes.at("name"), error)) << error;
  EXPECT_EQ(video.info().codec, "vp9");
  EXPECT_NE(video.info().container.find("webm"), std::string::npos) << video.info().container;
  ASSERT_EQ(video.info().width, 1600);
  ASSERT_EQ(video.info().height, 1200);
  // Each frame at the GIF's moment, and each of its 5 x 6 blocks the colour of its PC pixel, as
  // near as a lossy codec of half-resolution colour keeps it.
  size_t index = 0;
  int64_t at = 0;  // milliseconds
  testsupport::VideoFrame frame;
  while (video.Next(frame)) {
    ASSERT_LT(index, gif.frames.size());
    const int64_t pts = frame.pts * 1000 * video.info().timeBaseNum / video.info().timeBaseDen;
    EXPECT_LE(std::abs(pts - at), 1) << "frame " << index << " at " << pts << " ms, not " << at;
    const testsupport::RgbPicture& want = gif.frames[index].screen;
    int far = 0;
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        const uint32_t a = want.At(x, y), b = frame.picture.At(x * 5 + 2, y * 6 + 3);
        for (int shift : {0, 8, 16}) {
          if (std::abs(static_cast<int>((a >> shift) & 0xFF) -
                       static_cast<int>((b >> shift) & 0xFF)) > 48) {
            ++far;
            break;
          }
        }
      }
    }
    EXPECT_LT(far, 320 * 200 / 50) << "frame " << index;
    at += gif.frames[index].delay * 10;
    ++index;
  }
  EXPECT_EQ(video.error(), "");
  EXPECT_EQ(index, gif.frames.size());
}
#endif

// A visitor's own show, handed to the page as it is dropped on it or picked with "Open show": the
// page starts afresh on it. The probe's steps: once the page stands at its start, hand it the
// file the test put beside it as mine.qpk; once the new page says it plays the visitor's show,
// the probe's own next steps (then()).
std::string OwnShowProbe(bool dropped, const std::string& then) {
  return std::string(R"(
let step = 0;
function handOver(bytes) {
  const w = page.contentWindow;
  const files = new w.DataTransfer();
  files.items.add(new w.File([bytes], 'mine.qpk'));
  if ()") +
         (dropped ? "true" : "false") + R"() {
    $('screen').dispatchEvent(new w.DragEvent('drop', { dataTransfer: files, bubbles: true,
                                                         cancelable: true }));
  } else {
    $('pick').files = files.files;
    $('pick').dispatchEvent(new w.Event('change'));
  }
}
setInterval(() => {
  if (!ready()) return;
  if (step === 0 && page.contentDocument.body.dataset.show === 'start') {
    step = 1;
    fetch('mine.qpk').then(response => response.arrayBuffer()).then(handOver);
  } else if (step === 1 && !$('own').hidden) {
    step = 2;
    note('title', $('showname').textContent);
    note('linkshown', $('link').hidden ? 0 : 1);
  } else if (step >= 2) {
    then();
  }
}, 20);
let pressedAt = 0;
function then() {)" +
         then + "}\n";
}

TEST(WebPage, PlaysADroppedShowFromItsStartAsTheNativeProgramDrawsItOnTheVisitorsMachine) {
  // The test show, in which every picture has a colour of its own: Enter starts it, and at tick
  // 300 or so the visitor pauses and the probe reads the canvas, the middle of each PC pixel.
  const std::string then = R"(
  if (step === 2 && page.contentDocument.body.dataset.show === 'start') { press('Enter'); step = 3; }
  else if (step === 3 && tick() >= 300) { $('play').click(); step = 4; }
  else if (step === 4 && $('play').ariaLabel === 'Play') {
    step = 5;
    setTimeout(() => {
      note('link', $('link').href);
      note('screen', screenHex());
    }, 300);
  }
)";
  TempDir site, profile;
  CopySite(site, true);
  const std::vector<unsigned char> mine = Archive(false);
  testsupport::WriteFile(site / "mine.qpk", mine);
  auto notes = Visit(site, profile, OwnShowProbe(true, then), "", 60000);
  EXPECT_EQ(notes["title"], "mine.qpk");
  EXPECT_EQ(notes["linkshown"], "0");  // no address carries the file
  ASSERT_EQ(notes.count("screen"), 1u) << "never paused";
  const std::string link = std::regex_replace(notes.at("link"), std::regex("&amp;"), "&");
  auto settings = QueryOf(link);
  const testsupport::RgbPicture frame = NativeFrame(
      settings["CARTOON_CLOCK"], settings["CARTOON_KEYS"], std::stol(settings["t"]), mine);
  ASSERT_EQ(notes.count("screen"), 1u);
  EXPECT_EQ(DifferencesOnTheCanvas(frame, notes.at("screen")), 0) << "at " << link;
}

// Archives the player refuses, handed to the page as a visitor would: the page says what the
// native program says of the same file.
struct Refused {
  const char* name;
  bool dropped;
  std::vector<unsigned char> archive;
};

void PrintTo(const Refused& refused, std::ostream* out) {
  *out << refused.name;
}

class WebPageOwnShow : public ::testing::TestWithParam<Refused> {};

TEST_P(WebPageOwnShow, RefusesAnArchiveWithTheNativeProgramsOwnMessageWhereTheScreenIs) {
  const Refused& refused = GetParam();
  TempDir native;
  testsupport::WriteFile(native / "data.qpk", refused.archive);
  // Enter starts the show, should the archive load, and Enter ends the wait after the message,
  // should the program wait for a key.
  const RunResult expected = RunIn(native, false,
                                   {{"CARTOON_DISPLAY", "none"},
                                    {"CARTOON_CLOCK", "virtual"},
                                    {"CARTOON_KEYS", "0:enter,1:enter"}});
  ASSERT_NE(expected.exitCode, 0);
  ASSERT_NE(expected.exitCode, 124) << expected.err;
  // The program's last line, as the page's end names it.
  std::string message;
  std::istringstream lines(expected.out);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) message = line;
  }
  ASSERT_FALSE(message.empty()) << expected.out;

  const std::string then = R"(
  if (page.contentDocument.body.dataset.show === 'over') {
    note('ending', $('ending').textContent);
    note('endshown', $('end').hidden ? 0 : 1);
  } else if (Date.now() - pressedAt > 300) {
    pressedAt = Date.now();
    press('Enter');
  }
)";
  TempDir site, profile;
  CopySite(site, true);
  testsupport::WriteFile(site / "mine.qpk", refused.archive);
  auto notes = Visit(site, profile, OwnShowProbe(refused.dropped, then), "", 30000);
  EXPECT_EQ(notes["title"], "mine.qpk");
  EXPECT_EQ(notes["endshown"], "1");
  EXPECT_EQ(notes["ending"], "The program ended with exit code " +
                                 std::to_string(expected.exitCode) + ": " + message);
}

// Our show's first kilobyte.
std::vector<unsigned char> CutShort() {
  std::vector<unsigned char> archive = Archive(true);
  archive.resize(1000);
  return archive;
}

// The test show with a picture it needs left out.
std::vector<unsigned char> WithoutAPicture() {
  testsupport::ShowOptions options;
  options.omit = {"flake.qim"};
  return testsupport::ShowArchive(options);
}

INSTANTIATE_TEST_SUITE_P(
    Archives, WebPageOwnShow,
    ::testing::Values(Refused{"NoArchiveAtAll", false, {'n', 'o', ' ', 'Q', 'P', 'K', '\n'}},
                      Refused{"CutShort", true, CutShort()},
                      Refused{"WithoutAPicture", true, WithoutAPicture()}),
    [](const auto& param) { return std::string(param.param.name); });

// Caddy on a free port of 127.0.0.1, serving one folder through host/web/Caddyfile while it
// lives: each file as its compressed form beside it where the request takes that encoding.
class CaddyServer {
 public:
  explicit CaddyServer(const std::string& folder) {
    port_ = FreePort();
    if (port_ == 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      // Caddy keeps its state under the home folder: the test's own.
      setenv("HOME", state_.path().c_str(), 1);
      setenv("XDG_CONFIG_HOME", (state_ / "config").c_str(), 1);
      setenv("XDG_DATA_HOME", (state_ / "data").c_str(), 1);
      setenv("SITE", folder.c_str(), 1);
      setenv("PORT", std::to_string(port_).c_str(), 1);
      const int log = open((state_ / "caddy.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(log, 1);
      dup2(log, 2);
      execl(CADDY_PROGRAM, CADDY_PROGRAM, "run", "--adapter", "caddyfile", "--config", CADDYFILE,
            static_cast<char*>(nullptr));
      _exit(127);
    }
    // Up once it answers, within ten seconds, unless it ended.
    for (int i = 0; i < 200 && pid_ > 0; ++i) {
      if (Get(port_, "/").status != 0) {
        up_ = true;
        return;
      }
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = -1;
      usleep(50000);
    }
  }
  ~CaddyServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  CaddyServer(const CaddyServer&) = delete;
  CaddyServer& operator=(const CaddyServer&) = delete;

  std::string Url(const std::string& query) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/index.html?" + query;
  }
  bool Up() const { return up_; }
  int Port() const { return port_; }
  // What Caddy said, for a failure's message.
  std::string Log() const {
    const std::vector<unsigned char> bytes = testsupport::ReadFile(state_ / "caddy.log");
    return std::string(bytes.begin(), bytes.end());
  }

 private:
  // A port the system gives a socket of its own, which is closed again for the server to take.
  static int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      port = ntohs(address.sin_port);
    }
    close(fd);
    return port;
  }

  TempDir state_;
  pid_t pid_ = -1;
  int port_ = 0;
  bool up_ = false;
};

std::string FileText(const std::string& path) {
  const std::vector<unsigned char> bytes = testsupport::ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

// The site's files, their paths below it, without the compressed forms.
std::vector<std::string> PlainFilesOfTheSite() {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(CARTOON_SITE)) {
    const std::string extension = entry.path().extension().string();
    if (!entry.is_regular_file() || extension == ".br" || extension == ".gz") continue;
    files.push_back(std::filesystem::relative(entry.path(), CARTOON_SITE).string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// A compressed form of the site's files: its suffix and the program that undoes it.
struct Form {
  const char* name;
  const char* suffix;
  const char* program;
};

void PrintTo(const Form& form, std::ostream* out) {
  *out << form.name;
}

class CompressedForm : public ::testing::TestWithParam<Form> {};

TEST_P(CompressedForm, LiesBesideEachFileThatCompressesAndDecompressesToExactlyThatFile) {
  const Form& form = GetParam();
  const std::vector<std::string> files = PlainFilesOfTheSite();
  ASSERT_FALSE(files.empty());
  std::vector<std::string> compressed;
  for (const std::string& file : files) {
    const std::string path = std::string(CARTOON_SITE) + "/" + file;
    const std::string packed = path + form.suffix;
    if (!testsupport::FileExists(packed)) continue;
    compressed.push_back(file);
    const std::string plain = FileText(path);
    const std::string bytes = FileText(packed);
    EXPECT_LT(bytes.size(), plain.size()) << file << ": a form that saves nothing is not kept";
    const RunResult undone = testsupport::Run(form.program, {"-dc", packed});
    ASSERT_EQ(undone.exitCode, 0) << file << ": " << undone.err;
    EXPECT_TRUE(undone.out == plain) << file << form.suffix << " is not " << file << " compressed";
    if (std::string(form.suffix) == ".gz") {
      // Made again from the same file, the same bytes: no name (flag 8) and no time in the header.
      ASSERT_GE(bytes.size(), 10u);
      EXPECT_EQ(bytes[3] & 8, 0) << file;
      EXPECT_EQ(bytes.substr(4, 4), std::string(4, '\0')) << file;
    }
  }
  // The files the page loads that compress well all have it; no form is left of a file that is
  // gone.
  for (const char* file :
       {"index.html", "index.js", "index.wasm", "data.qpk", "manifest.webmanifest"}) {
    EXPECT_NE(std::find(compressed.begin(), compressed.end(), file), compressed.end()) << file;
  }
  for (const auto& entry : std::filesystem::recursive_directory_iterator(CARTOON_SITE)) {
    if (entry.path().extension() != form.suffix) continue;
    std::filesystem::path plain = entry.path();
    plain.replace_extension();
    EXPECT_TRUE(std::filesystem::exists(plain)) << entry.path();
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, CompressedForm,
                         ::testing::Values(Form{"Brotli", ".br", BROTLI_PROGRAM},
                                           Form{"Gzip", ".gz", GZIP_PROGRAM}),
                         [](const auto& param) { return std::string(param.param.name); });

// A request to the server of host/web/Caddyfile and what it must answer.
struct Served {
  const char* name;
  const char* path;
  const char* acceptEncoding;  // empty: no Accept-Encoding
  const char* encoding;        // the form sent ("br", "gzip") or none (empty)
  const char* type;
};

void PrintTo(const Served& served, std::ostream* out) {
  *out << served.name;
}

class CaddyServes : public ::testing::TestWithParam<Served> {};

TEST_P(CaddyServes, EachFileInTheFormTheRequestTakesWithTheTypeOfTheFile) {
  const Served& served = GetParam();
  const CaddyServer server(CARTOON_SITE);
  ASSERT_TRUE(server.Up()) << server.Log();
  const Response response = Get(server.Port(), served.path, served.acceptEncoding);
  ASSERT_EQ(response.status, 200) << server.Log();
  EXPECT_EQ(response.Header("content-encoding"), served.encoding);
  EXPECT_EQ(response.Header("content-type"), served.type);
  const std::string suffix = std::string(served.encoding) == "br"     ? ".br"
                             : std::string(served.encoding) == "gzip" ? ".gz"
                                                                      : "";
  // A cache keeps the answers to each encoding apart, the plain one too.
  EXPECT_EQ(response.Header("vary"), "Accept-Encoding");
  EXPECT_TRUE(response.body == FileText(std::string(CARTOON_SITE) + served.path + suffix))
      << "the body is not the file " << served.path << suffix;
}

INSTANTIATE_TEST_SUITE_P(
    Requests, CaddyServes,
    ::testing::Values(
        Served{"PageAsBrotli", "/index.html", "br", "br", "text/html; charset=utf-8"},
        Served{"PageAsGzip", "/index.html", "gzip, deflate", "gzip", "text/html; charset=utf-8"},
        Served{"PagePlain", "/index.html", "", "", "text/html; charset=utf-8"},
        Served{"BrotliFirstWhereBothAreTaken", "/index.js", "gzip, deflate, br", "br",
               "text/javascript; charset=utf-8"},
        Served{"WasmAsBrotli", "/index.wasm", "br", "br", "application/wasm"},
        Served{"WasmAsGzip", "/index.wasm", "gzip", "gzip", "application/wasm"},
        Served{"WasmPlain", "/index.wasm", "", "", "application/wasm"},
        Served{"ArchiveAsBrotli", "/data.qpk", "br", "br", "application/octet-stream"},
        Served{"ArchiveAsGzip", "/data.qpk", "gzip", "gzip", "application/octet-stream"},
        Served{"ArchivePlain", "/data.qpk", "", "", "application/octet-stream"},
        Served{"ManifestAsGzip", "/manifest.webmanifest", "gzip", "gzip",
               "application/manifest+json"},
        Served{"FaviconAsBrotli", "/favicon.ico", "br", "br", "image/vnd.microsoft.icon"},
        // A PNG that compression would not make smaller has no form: it is sent as it is.
        Served{"SmallIconPlainWhateverIsTaken", "/icons/cartoon-16.png", "br, gzip", "",
               "image/png"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(CaddyServes, ThePageThatPlaysTheWholeShowFromTheCompressedFormsAlone) {
  TempDir site, profile;
  CopySite(site, false);
  // The site's own archive, whose forms CopySite has copied.
  std::filesystem::copy_file(std::string(CARTOON_SITE) + "/data.qpk", site / "data.qpk");
  // Every file that has forms is emptied: the page can play only from what the server sends
  // compressed (brotli, which Chromium asks for from 127.0.0.1, or gzip).
  int emptied = 0;
  for (const std::string& file : PlainFilesOfTheSite()) {
    if (!testsupport::FileExists(site / (file + ".gz"))) continue;
    std::filesystem::resize_file(site / file, 0);
    ++emptied;
  }
  ASSERT_GE(emptied, 4);
  const CaddyServer server(site.path());
  ASSERT_TRUE(server.Up()) << server.Log();
  const RunResult chromium =
      Chromium(profile, {"--dump-dom"},
               server.Url("CARTOON_CLOCK=virtual&CARTOON_KEYS=0:enter,2000:x,2001:enter"));
  ASSERT_FALSE(chromium.timedOut) << chromium.err;
  EXPECT_NE(chromium.out.find("The program ended with exit code 0: "), std::string::npos)
      << chromium.out;
}

}  // namespace
