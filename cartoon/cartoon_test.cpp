// The real program, run headless on the virtual clock in a directory of its own, with standard
// input closed, over archives made for each case.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cartoon/cast.h"
#include "cartoon/program.h"
#include "testsupport/files.h"
#include "testsupport/process.h"
#include "testsupport/show_archive.h"

namespace cartoon {

namespace {

using testsupport::RunResult;

// The closing scene starts at tick 1634 of the standard show (see scenes_test); a key at 1800
// ends it.
constexpr const char* kShowKeys = "0:enter,1800:x,1801:enter";

struct Outcome {
  RunResult result;
  int archiveOpens = 0;  // times the program opened data.qpk
};

// Runs cartoon in dir; counts the opens of dir/data.qpk when it exists.
Outcome RunCartoon(const testsupport::TempDir& dir, const std::string& keys,
                   const std::string& clock = "virtual",
                   const std::vector<std::string>& args = {}) {
  const std::string archive = dir / "data.qpk";
  const int watch = inotify_init1(IN_NONBLOCK);
  if (watch >= 0 && testsupport::FileExists(archive)) {
    // Closes between the opens keep the kernel from merging successive opens into one event.
    inotify_add_watch(watch, archive.c_str(), IN_OPEN | IN_CLOSE_NOWRITE);
  }
  testsupport::RunOptions options;
  options.directory = dir.path();
  options.env = {{"CARTOON_DISPLAY", "none"}, {"CARTOON_CLOCK", clock}, {"CARTOON_KEYS", keys}};
  options.unsetEnv = {"CARTOON_RECORD"};
  options.timeoutSeconds = 60;
  Outcome outcome;
  outcome.result = testsupport::Run(CARTOON_BINARY, args, options);
  alignas(inotify_event) char events[4096];
  for (ssize_t n; watch >= 0 && (n = read(watch, events, sizeof events)) > 0;) {
    for (char* at = events; at < events + n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      outcome.archiveOpens += (event->mask & IN_OPEN) != 0;
      at += sizeof(inotify_event) + event->len;
    }
  }
  if (watch >= 0) close(watch);
  return outcome;
}

bool StartsWith(const std::string& text, const std::string& start) {
  return text.compare(0, start.size(), start) == 0;
}

TEST(Cartoon, PlaysTheShowAndExitsWithZeroWhenEnterFollowsTheClosingKey) {
  struct Case {
    const char* keys;
    const char* clock;
    int exitCode;
  };
  const std::vector<Case> cases = {
      // Typed before the first Enter: echoed after " [OK]" and discarded.
      {"0:h,0:i,0:enter,1800:x,1801:enter", "virtual", 0},
      // Enter ends the closing scene and the closing line at once.
      {"0:enter,1800:enter", "virtual", 0},
      // Keys typed during the show end the closing scene after its first frame; the closing
      // line takes them in order up to the Enter.
      {"0:enter,10:x,11:enter", "virtual", 0},
      // The show crosses midnight one second in: the waits go on counting ticks.
      {kShowKeys, "virtual@23:59:59.00", 0},
      // Another key than Enter leaves the closing line waiting, and the script has no more.
      {"0:enter,1800:x", "virtual", 124},
      // No key ever starts the show.
      {"", "virtual", 124},
  };
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "data.qpk", testsupport::ShowArchive());
  for (const Case& c : cases) {
    const Outcome outcome = RunCartoon(dir, c.keys, c.clock);
    EXPECT_EQ(outcome.result.exitCode, c.exitCode) << c.keys << " " << c.clock << "\n"
                                                   << outcome.result.out << outcome.result.err;
    EXPECT_TRUE(StartsWith(outcome.result.out, "Loading... [OK]")) << outcome.result.out;
  }
  EXPECT_TRUE(StartsWith(RunCartoon(dir, cases[0].keys).result.out, "Loading... [OK]hi\n"));
}

TEST(Cartoon, AnswersHelpAndVersionOnStandardOutputBeforeAnyMachineStarts) {
  testsupport::TempDir dir;
  testsupport::RunOptions options;
  options.directory = dir.path();
  // Settings that would end a start-up at once: nothing of the machine may look at them.
  options.env = {{"CARTOON_DISPLAY", "nowhere"}, {"CARTOON_RECORD", dir / "show.gif"}};
  const RunResult help = testsupport::Run(CARTOON_BINARY, {"--help"}, options);
  EXPECT_EQ(help.exitCode, 0) << help.err;
  EXPECT_TRUE(StartsWith(help.out, "Usage: cartoon [--help | --version]\n")) << help.out;
  EXPECT_NE(help.out.find(std::string("\nfrom ") + CARTOON_SHOW_DIR + "/data.qpk\n"),
            std::string::npos)
      << "the installed show's folder: " << help.out;
  EXPECT_EQ(help.err, "");

  const RunResult version = testsupport::Run(CARTOON_BINARY, {"--version", "--help"}, options);
  EXPECT_EQ(version.exitCode, 0) << version.err;
  EXPECT_TRUE(StartsWith(version.out, "cartoon " CARTOON_VERSION "\n")) << version.out;
  EXPECT_EQ(version.err, "");
  EXPECT_FALSE(testsupport::FileExists(dir / "show.gif"));
}

// The exit code of cartoon run with arg, its standard output on a full disk (/dev/full).
int ExitCodeWritingToAFullDisk(const char* arg) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/full", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  char* const argv[] = {const_cast<char*>(CARTOON_BINARY), const_cast<char*>(arg), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, CARTOON_BINARY, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(Cartoon, SaysSoWhenHelpOrVersionCannotBeWritten) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  EXPECT_EQ(ExitCodeWritingToAFullDisk("--help"), 74);
  EXPECT_EQ(ExitCodeWritingToAFullDisk("--version"), 74);
}

TEST(Cartoon, IgnoresEveryOtherArgumentAndPlaysTheShow) {
  const std::vector<std::vector<std::string>> cases = {
      {"-h"}, {"--HELP"}, {"--help=all"}, {"--versions"}, {"x", "--help"}, {"", "--version"},
  };
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "data.qpk", testsupport::ShowArchive());
  for (const std::vector<std::string>& args : cases) {
    const RunResult result = RunCartoon(dir, kShowKeys, "virtual", args).result;
    EXPECT_EQ(result.exitCode, 0) << args.front() << "\n" << result.out << result.err;
    EXPECT_TRUE(StartsWith(result.out, "Loading... [OK]")) << args.front() << ": " << result.out;
  }
}

TEST(Cartoon, RefusesAnArchiveThatIsNotARegularFileWithoutWaiting) {
  for (const char* name : {"data.qpk", "DATA.QPK"}) {
    SCOPED_TRACE(name);
    testsupport::TempDir dir;
    ASSERT_EQ(::mkfifo((dir / name).c_str(), 0644), 0);
    const Outcome run = RunCartoon(dir, "0:enter");
    EXPECT_FALSE(run.result.timedOut);
    EXPECT_EQ(run.result.exitCode, 66) << run.result.out;
    EXPECT_TRUE(StartsWith(run.result.out,
                           "Loading...data.qpk is not a regular file, so it cannot be an archive"))
        << run.result.out;
  }
}

TEST(Cartoon, PlaysAnArchiveFromADosDiskNamedInCapitalsAndRefusesTwoSpellings) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "DATA.QPK", testsupport::ShowArchive());
  const Outcome found = RunCartoon(dir, kShowKeys);
  EXPECT_EQ(found.result.exitCode, 0) << found.result.out << found.result.err;
  EXPECT_FALSE(testsupport::FileExists(dir / "data.qpk"));

  // With a second spelling beside it, neither is the archive: DOS never held both.
  testsupport::WriteFile(dir / "Data.Qpk", testsupport::ShowArchive());
  const Outcome refused = RunCartoon(dir, "0:enter");
  EXPECT_EQ(refused.result.exitCode, 2) << refused.result.out;
  EXPECT_TRUE(StartsWith(refused.result.out, "Loading...Resource file is not founded"))
      << refused.result.out;
}

TEST(Cartoon, OpensTheArchiveOncePerPictureInLoadOrder) {
  // 141 pictures before " [OK]": back2.qim twice, shp.qim, the 132 frames, the six messages;
  // then flake.qim, back1.qim and back2.qim once more.
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "data.qpk", testsupport::ShowArchive());
  EXPECT_EQ(RunCartoon(dir, "").archiveOpens, 141);
  EXPECT_EQ(RunCartoon(dir, kShowKeys).archiveOpens, 144);

  // Left out of the archive, an entry ends the program at its own open.
  struct Case {
    const char* missing;
    int opensUpToIt;
    bool afterLoading;
  };
  const std::vector<Case> cases = {
      {"back2.qim", 1, false},      {"shp.qim", 3, false},     {"fsrun_1.qim", 4, false},
      {"fsrun_16.qim", 19, false},  {"fsst_1.qim", 20, false}, {"tsst_19.qim", 65, false},
      {"pppar_12.qim", 118, false}, {"smk_3.qim", 135, false}, {"warntime.qim", 136, false},
      {"shics.qim", 141, false},    {"flake.qim", 142, true},  {"back1.qim", 143, true},
  };
  for (const Case& c : cases) {
    testsupport::ShowOptions options;
    options.omit = {c.missing};
    testsupport::WriteFile(dir / "data.qpk", testsupport::ShowArchive(options));
    const Outcome outcome = RunCartoon(dir, "0:enter,1:x");
    EXPECT_EQ(outcome.result.exitCode, 5) << c.missing;
    EXPECT_EQ(outcome.archiveOpens, c.opensUpToIt) << c.missing;
    const std::string message = "There is no file with this name in resource file";
    EXPECT_TRUE(StartsWith(outcome.result.out,
                           std::string(c.afterLoading ? "Loading... [OK]" : "Loading...") +
                               (c.afterLoading ? "" : message)))
        << c.missing << ": " << outcome.result.out;
    EXPECT_NE(outcome.result.out.find(message), std::string::npos) << c.missing;
  }
}

// The tools take the show's order of reading from LoadOrder: the player opens the archive for
// its steps in that order, and an entry left out ends it at the first step that reads it.
TEST(Cartoon, OpensTheArchiveForTheStepsOfLoadOrderInTheirOrder) {
  std::vector<std::string> entries;  // one a picture read, the cast's members in their order
  std::vector<size_t> stepAt;        // where each step's first entry stands among them
  for (const LoadStep& step : LoadOrder()) {
    stepAt.push_back(entries.size());
    if (step.what != Loaded::kCast) {
      entries.push_back(step.entry);
      continue;
    }
    for (const CastMember& member : CastMembers()) {
      for (const std::string& name : EntryNames(member)) entries.push_back(name);
    }
  }
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "data.qpk", testsupport::ShowArchive());
  EXPECT_EQ(RunCartoon(dir, kShowKeys).archiveOpens, static_cast<int>(entries.size()));
  for (size_t i = 0; i < LoadOrder().size(); ++i) {
    const LoadStep& step = LoadOrder()[i];
    // Only an entry that no earlier step reads shows where its step stands.
    if (step.entry == nullptr || std::find(entries.begin(), entries.end(), step.entry) !=
                                     entries.begin() + static_cast<std::ptrdiff_t>(stepAt[i])) {
      continue;
    }
    testsupport::ShowOptions options;
    options.omit = {step.entry};
    testsupport::WriteFile(dir / "data.qpk", testsupport::ShowArchive(options));
    const Outcome outcome = RunCartoon(dir, kShowKeys);
    EXPECT_EQ(outcome.result.exitCode, 5) << step.legend;
    EXPECT_EQ(outcome.archiveOpens, static_cast<int>(stepAt[i]) + 1) << step.legend;
  }
}

TEST(Cartoon, PlaysPicturesOfNoPixelsAndPalettesAboveSixBitsThatNoFadeGoesToward) {
  const auto bright = [](testsupport::Qim qim) {
    for (uint8_t& component : qim.palette) component = static_cast<uint8_t>(component + 128);
    return qim;
  };
  std::vector<std::pair<std::string, testsupport::ShowOptions>> cases(4);
  cases[0].first = "a back2.qim whose DAC values lie 64 above their six bits";
  cases[0].second.back2Palette = testsupport::UniformPalette(62 + 64);
  cases[1].first = "message pictures of components above 63";
  cases[1].second.replace["hny.qim"] =
      bright(testsupport::SolidQim(6, 5, testsupport::ShowColor("hny.qim"), 1));
  cases[1].second.replace["flake.qim"] =
      bright(testsupport::SolidQim(1, 1, testsupport::ShowColor("flake.qim")));
  cases[2].first = "a message picture of no pixels";
  cases[2].second.replace["warntime.qim"] = testsupport::SolidQim(0, 5, 1);
  cases[3].first = "a figure frame of no pixels";
  cases[3].second.replace["tsst_2.qim"] = testsupport::SolidQim(6, 0, 1);
  for (const auto& [name, options] : cases) {
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "data.qpk", testsupport::ShowArchive(options));
    const RunResult result = RunCartoon(dir, kShowKeys).result;
    EXPECT_EQ(result.exitCode, 0) << name << "\n" << result.out << result.err;
    EXPECT_TRUE(StartsWith(result.out, "Loading... [OK]")) << name << ": " << result.out;
  }
}

TEST(Cartoon, EndsThroughTheArchiveOrEngineErrorWhenTheArchiveIsUnfit) {
  struct Case {
    const char* name;
    std::string archive;  // empty: no data.qpk at all
    int exitCode;
    const char* out;
  };
  testsupport::ShowOptions smallShp;
  smallShp.shpPalette = std::vector<uint8_t>(16 * 3, 30);
  testsupport::ShowOptions smallBack2;
  smallBack2.back2Palette = std::vector<uint8_t>(16 * 3, 30);
  // The fade-in comes down from white toward shp.qim's palette: 64 would never be reached.
  testsupport::ShowOptions brightShp;
  brightShp.shpPalette = testsupport::UniformPalette(64);
  auto bytes = [](const testsupport::Bytes& b) { return std::string(b.begin(), b.end()); };
  const std::vector<Case> cases = {
      {"no archive", "", 2, "Loading...Resource file is not founded"},
      {"not an archive", "PK\x03\x04 a zip file, not ours", 1,
       "Loading...Unable to add file because destination file is not resource file"},
      // The fade toward shp.qim's palette needs as many colours as the screen's.
      {"a 16-colour shp.qim", bytes(testsupport::ShowArchive(smallShp)), 6,
       "Loading... [OK]\nCan't change one palette to another because both palettes has a "
       "different sizes"},
      // The opening upload takes only the 16 colours back2.qim has.
      {"a 16-colour back2.qim", bytes(testsupport::ShowArchive(smallBack2)), 6,
       "Loading... [OK]\nCan't change one palette to another because both palettes has a "
       "different sizes"},
      {"a shp.qim of components above 63", bytes(testsupport::ShowArchive(brightShp)), 65,
       "Loading...Damaged picture shp.qim: colour 0 has a component of 64"},
  };
  for (const Case& c : cases) {
    testsupport::TempDir dir;
    if (!c.archive.empty()) testsupport::WriteFile(dir / "data.qpk", c.archive);
    const RunResult result = RunCartoon(dir, "0:enter,1:x").result;
    EXPECT_EQ(result.exitCode, c.exitCode) << c.name << "\n" << result.out << result.err;
    EXPECT_TRUE(StartsWith(result.out, c.out)) << c.name << ": " << result.out;
  }
}

}  // namespace

}  // namespace cartoon
