// The modules of the window and of the WebP and video recorders: the real programs, with the
// dynamic loader's own log (LD_DEBUG=files) of every shared object they load, at start and by
// dlopen, as the evidence of which libraries a run brings in.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/process.h"

namespace {

namespace fs = std::filesystem;

// The libraries of the windows and of the recordings beside GIF, and our modules of them.
const std::vector<std::string> kBackendLibraries = {
    "libSDL2",        "libX11",          "libxcb",          "libavcodec",
    "libavformat",    "libavutil",       "libwebp",         "cartoon-window.so",
    "cartoon-x11.so", "cartoon-webp.so", "cartoon-video.so"};

struct Loaded {
  testsupport::RunResult result;
  std::string log;  // the loader's lines of every object it loaded
};

// Runs program in dir with env, and without the variables unset, the loader writing its log of
// loaded files into dir.
Loaded RunLogged(const std::string& program, const std::vector<std::string>& args,
                 const testsupport::TempDir& dir, std::map<std::string, std::string> env,
                 const std::vector<std::string>& unset = {}) {
  const fs::path logs = fs::path(dir.path()) / "loader";
  fs::create_directories(logs);
  env["LD_DEBUG"] = "files";
  env["LD_DEBUG_OUTPUT"] = (logs / "log").string();
  testsupport::RunOptions options;
  options.directory = dir.path();
  options.env = env;
  options.unsetEnv = unset;
  options.unsetEnv.push_back("CARTOON_RECORD");
  options.timeoutSeconds = 300;
  Loaded loaded;
  loaded.result = testsupport::Run(program, args, options);
  for (const auto& entry : fs::directory_iterator(logs)) {
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    loaded.log += text.str();
  }
  return loaded;
}

std::vector<std::string> LoadedOf(const std::string& log, const std::vector<std::string>& names) {
  std::vector<std::string> found;
  for (const std::string& name : names) {
    if (log.find("file=" + name) != std::string::npos ||
        log.find("/" + name) != std::string::npos) {
      found.push_back(name);
    }
  }
  return found;
}

std::map<std::string, std::string> Headless(const std::string& keys) {
  return {{"CARTOON_DISPLAY", "none"}, {"CARTOON_CLOCK", "virtual"}, {"CARTOON_KEYS", keys}};
}

void CopyShow(const testsupport::TempDir& dir) {
  fs::copy_file(SHOW_ARCHIVE, dir / "data.qpk");
}

TEST(Modules, HeadlessRunsLoadNoLibraryOfTheWindowOrOfTheRecordingsBesideGif) {
  struct Case {
    std::string what;
    std::string program;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
  };
  std::map<std::string, std::string> gif = Headless("0:enter,2000:x,2001:enter");
  gif["CARTOON_RECORD"] = "show.gif";
  const std::vector<Case> cases = {
      {"cartoon to its first key wait", CARTOON_BINARY, {}, Headless("0:x")},
      {"cartoon recording the show as a GIF", CARTOON_BINARY, {}, gif},
      {"qpk playing the show through for its check", QPK_BINARY, {"check", "data.qpk"}, {}},
  };
  for (const Case& c : cases) {
    testsupport::TempDir dir;
    CopyShow(dir);
    const Loaded run = RunLogged(c.program, c.args, dir, c.env);
    EXPECT_FALSE(run.result.timedOut) << c.what;
    // The log is read: it names the C++ library every program of ours needs.
    EXPECT_NE(run.log.find("libstdc++"), std::string::npos) << c.what << ":\n" << run.log;
    EXPECT_EQ(LoadedOf(run.log, kBackendLibraries), std::vector<std::string>{}) << c.what;
  }
}

TEST(Modules, ARecordingLoadsTheModuleOfItsFormatAndNeitherTheWindowNorTheOtherModule) {
  struct Case {
    std::string record;
    std::vector<std::string> loaded;  // all of these
    std::vector<std::string> absent;  // none of these
  };
  std::vector<Case> cases;
#if defined(CARTOON_RECORD_WEBP)
  cases.push_back({"show.webp",
                   {"libwebp", "cartoon-webp.so"},
                   {"libSDL2", "libX11", "libavcodec", "cartoon-window.so", "cartoon-video.so"}});
#endif
#if defined(CARTOON_RECORD_VIDEO)
  // FFmpeg's libraries bring libwebp and libX11 of their own.
  cases.push_back({"show.mp4",
                   {"libavcodec", "libavformat", "libavutil", "cartoon-video.so"},
                   {"libSDL2", "cartoon-window.so", "cartoon-webp.so"}});
#endif
  if (cases.empty()) GTEST_SKIP() << "this build records GIF alone";
  for (const Case& c : cases) {
    testsupport::TempDir dir;
    CopyShow(dir);
    std::map<std::string, std::string> env = Headless("0:enter,2000:x,2001:enter");
    env["CARTOON_RECORD"] = c.record;
    env["CARTOON_RECORD_TO"] = "20";  // a second is enough: the module is loaded at the start
    const Loaded run = RunLogged(CARTOON_BINARY, {}, dir, env);
    EXPECT_EQ(run.result.exitCode, 0) << c.record << ": " << run.result.err;
    EXPECT_GT(fs::file_size(dir / c.record), 0u) << c.record;
    EXPECT_EQ(LoadedOf(run.log, c.loaded), c.loaded) << c.record;
    EXPECT_EQ(LoadedOf(run.log, c.absent), std::vector<std::string>{}) << c.record;
  }
}

// Plays the show in a window on an X server of its own (Xvfb, which no GPU draws for) for a
// second, then ends the program with SIGTERM; its exit status goes to "status". Xvfb's own
// libraries stay out of the loader's log.
constexpr const char* kInAWindow = R"sh(
command -v Xvfb >/dev/null || exit 90
exec 3< <(exec env -u LD_DEBUG Xvfb -displayfd 1 -nolisten tcp -screen 0 1024x768x24 \
          2>/dev/null </dev/null)
xvfb=$!
if ! read -r -t 30 number <&3; then echo "Xvfb did not start" >&2; exit 91; fi
DISPLAY=:$number "$CARTOON" >/dev/null 2>cartoon.err </dev/null &
cartoon=$!
sleep 1
kill -TERM $cartoon
wait $cartoon
echo $? >status
kill $xvfb
wait $xvfb 2>/dev/null
exit 0
)sh";

// Where no GPU draws for the window, our own module shows it and SDL is never loaded; where that
// module is missing, SDL's window shows the show as before.
TEST(Modules, AWindowWithoutAGpuLoadsOurOwnModuleAndNoSdlOrSdlsWhereOursIsMissing) {
  struct Case {
    std::string what;
    bool ownModule;                   // cartoon-x11.so beside the program
    std::vector<std::string> loaded;  // all of these
    std::vector<std::string> absent;  // none of these
  };
  const std::vector<Case> cases = {
      {"the build's program",
       true,
       {"cartoon-x11.so", "libxcb"},
       {"cartoon-window.so", "libSDL2", "libX11"}},
      {"the program without our own module",
       false,
       {"cartoon-window.so", "libSDL2"},
       {"cartoon-x11.so"}},
  };
  for (const Case& c : cases) {
    testsupport::TempDir dir;
    CopyShow(dir);
    std::string program = CARTOON_BINARY;
    if (!c.ownModule) {
      // Alone in a folder with SDL's module only, where its modules are looked for first.
      program = dir / "cartoon";
      fs::copy_file(CARTOON_BINARY, program);
      fs::copy_file(SDL_WINDOW_MODULE, dir / "cartoon-window.so");
    }
    std::map<std::string, std::string> env = {
        {"CARTOON", program}, {"CARTOON_DISPLAY", "window"}, {"CARTOON_KEYS", "0:enter"}};
    const Loaded run = RunLogged("/bin/bash", {"-c", kInAWindow}, dir, env,
                                 {"SDL_VIDEODRIVER", "SDL_RENDER_DRIVER", "WAYLAND_DISPLAY"});
    if (run.result.exitCode == 90) GTEST_SKIP() << "no Xvfb";
    ASSERT_EQ(run.result.exitCode, 0) << c.what << ": " << run.result.err;
    const auto status = testsupport::ReadFile(dir / "status");
    const auto err = testsupport::ReadFile(dir / "cartoon.err");
    // The window stood until SIGTERM ended the program: 128 + 15.
    EXPECT_EQ(std::string(status.begin(), status.end()), "143\n")
        << c.what << ": " << std::string(err.begin(), err.end());
    EXPECT_EQ(LoadedOf(run.log, c.loaded), c.loaded) << c.what;
    EXPECT_EQ(LoadedOf(run.log, c.absent), std::vector<std::string>{}) << c.what;
  }
}

// cartoon alone in a folder of its own, so that its modules are looked for there, with file as
// the module named module: none, bytes that are no shared object, a shared object that is no
// module, or a module of another build. Each is refused as a build without that backend refuses:
// the window with exit code 69, a recording as a setting error (64), naming the module and why.
TEST(Modules, AMissingBrokenOrForeignModuleIsRefusedAsABuildWithoutItsBackend) {
  struct Module {
    std::string file;  // copied in as the module; empty: none, "=TEXT": those bytes
    std::string why;
  };
  const std::vector<Module> modules = {
      {"", "is in none of its folders ("},
      {"=not a shared object", "file too short"},
      {MODULE_WITHOUT_ENTRY, "is no module of cartoon"},
      {MODULE_OF_ANOTHER_BUILD, "is of another build of cartoon"},
  };
  struct Backend {
    std::string module;
    std::map<std::string, std::string> env;
    int exitCode;
    std::string line;
  };
  std::map<std::string, std::string> window = Headless("0:x");
  window["CARTOON_DISPLAY"] = "window";
  std::vector<Backend> backends = {
      {"cartoon-window.so", window, 69, "The window cannot be opened: "},
  };
#if defined(CARTOON_RECORD_WEBP)
  std::map<std::string, std::string> webp = Headless("0:x");
  webp["CARTOON_RECORD"] = "show.webp";
  backends.push_back({"cartoon-webp.so", webp, 64,
                      "CARTOON_RECORD names \"show.webp\", a recording this build cannot write: "
                      "it cannot load cartoon-webp.so, which writes WebP: "});
#endif
  for (const Backend& backend : backends) {
    for (const Module& module : modules) {
      testsupport::TempDir dir;
      CopyShow(dir);
      const std::string program = dir / "cartoon";
      fs::copy_file(CARTOON_BINARY, program);
      if (module.file.rfind('=', 0) == 0) {
        testsupport::WriteFile(dir / backend.module, module.file.substr(1));
      } else if (!module.file.empty()) {
        fs::copy_file(module.file, dir / backend.module);
      }
      testsupport::RunOptions options;
      options.directory = dir.path();
      options.env = backend.env;
      const testsupport::RunResult run = testsupport::Run(program, {}, options);
      const std::string what =
          backend.module + " " + (module.file.empty() ? "missing" : module.why);
      EXPECT_EQ(run.exitCode, backend.exitCode) << what << ": " << run.err;
      EXPECT_EQ(run.err.rfind(backend.line, 0), 0u) << what << ": " << run.err;
      EXPECT_NE(run.err.find(module.why), std::string::npos) << what << ": " << run.err;
      EXPECT_NE(run.err.find(backend.module, backend.line.size()), std::string::npos)
          << what << ": " << run.err;
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << what << ": " << run.err;
      EXPECT_EQ(run.out.find("[OK]"), std::string::npos) << what << ": " << run.out;
    }
  }
}

}  // namespace
