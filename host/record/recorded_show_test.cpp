// The real program records its show: run headless (and in a window drawn into memory) on the
// virtual clock over the test show's archive, and decode what it wrote.
#include <dirent.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/files.h"
#include "testsupport/picture_reader.h"
#include "testsupport/process.h"
#include "testsupport/show_archive.h"

namespace {

using testsupport::DecodedGif;
using testsupport::TempDir;

// The closing scene of the test show starts at tick 1634; a key at 1800 ends it.
constexpr const char* kShowKeys = "0:enter,1800:x,1801:enter";

int64_t EndCentiseconds(int64_t ticks) {
  return std::llround(static_cast<long double>(ticks) * 6553600.0L / 1193182.0L);
}

testsupport::RunOptions RecordingOptions(const TempDir& dir, const std::string& display,
                                         const std::string& record) {
  testsupport::RunOptions options;
  options.directory = dir.path();
  options.env = {{"CARTOON_DISPLAY", display},         {"CARTOON_CLOCK", "virtual"},
                 {"CARTOON_KEYS", kShowKeys},          {"CARTOON_RECORD", record},
                 {"SDL_VIDEODRIVER", "offscreen"},     {"SDL_RENDER_DRIVER", "software"},
                 {"SDL_FRAMEBUFFER_ACCELERATION", "0"}};
  options.timeoutSeconds = 120;
  return options;
}

testsupport::RunResult RunRecording(const TempDir& dir, const std::string& display) {
  testsupport::WriteFile(dir / "data.qpk", testsupport::ShowArchive());
  return testsupport::Run(CARTOON_BINARY, {}, RecordingOptions(dir, display, dir / "show.gif"));
}

int64_t FileSize(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? static_cast<int64_t>(status.st_size) : -1;
}

DecodedGif ExpectTheWholeShow(const TempDir& dir) {
  DecodedGif gif;
  std::string error;
  EXPECT_TRUE(testsupport::ReadGif(dir / "show.gif", gif, error, /*keepScreens=*/false)) << error;
  EXPECT_EQ(gif.version, "GIF89a");
  EXPECT_EQ(gif.width, 320);
  EXPECT_EQ(gif.height, 200);
  EXPECT_EQ(gif.loopCount, 0);
  EXPECT_GT(gif.frames.size(), 100u);
  int64_t total = 0;
  for (const auto& frame : gif.frames) {
    EXPECT_GE(frame.delay, 5);  // every frame stands for a tick at least (5.49 cs)
    total += frame.delay;
  }
  // Mode 13h from the first Enter to the last: about 1801 ticks, to the rounded centisecond.
  const int64_t ticks = std::llround(static_cast<double>(total) * 1193182.0 / 6553600.0);
  EXPECT_EQ(total, EndCentiseconds(ticks));
  EXPECT_GE(ticks, 1790);
  EXPECT_LE(ticks, 1802);
  return gif;
}

TEST(RecordedShow, AHeadlessRunAndARunInAWindowRecordTheSameWholeShowInTrueTime) {
  TempDir headless, windowed;
  const auto first = RunRecording(headless, "none");
  ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
  const DecodedGif expected = ExpectTheWholeShow(headless);

  const auto second = RunRecording(windowed, "window");
  ASSERT_EQ(second.exitCode, 0) << second.out << second.err;
  const DecodedGif recorded = ExpectTheWholeShow(windowed);
  ASSERT_EQ(recorded.frames.size(), expected.frames.size());
  for (size_t i = 0; i < expected.frames.size(); ++i) {
    ASSERT_EQ(recorded.frames[i].delay, expected.frames[i].delay) << "frame " << i;
    ASSERT_EQ(recorded.frames[i].screenHash, expected.frames[i].screenHash) << "frame " << i;
  }
}

TEST(RecordedShow, IsFarSmallerThanEveryChangedRectangleWrittenInFull) {
  // Written so (each changed rectangle whole, in 8-bit codes), the test show took 3,120,619
  // bytes and the show of our own art 12,426,456; see-through unchanged pixels and narrow codes
  // take 70,000 and 4,700,000.
  struct Case {
    const char* name;
    std::string archive;
    const char* keys;
    int64_t before;
  };
  const std::vector<Case> cases = {
      {"the test show", "", kShowKeys, 3120619},
      {"the show of our art", SHOW_ARCHIVE, "0:enter,2000:x,2001:enter", 12426456},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (c.archive.empty()) {
      testsupport::WriteFile(dir / "data.qpk", testsupport::ShowArchive());
    } else {
      testsupport::WriteFile(dir / "data.qpk", testsupport::ReadFile(c.archive));
    }
    auto options = RecordingOptions(dir, "none", dir / "show.gif");
    options.env["CARTOON_KEYS"] = c.keys;
    const auto run = testsupport::Run(CARTOON_BINARY, {}, options);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    DecodedGif gif;
    std::string error;
    ASSERT_TRUE(testsupport::ReadGif(dir / "show.gif", gif, error, false)) << error;
    EXPECT_LT(FileSize(dir / "show.gif") * 2, c.before);
  }
}

TEST(RecordedShow, AFailedWriteEndsTheShowWithSeventyThreeAfterOneLine) {
  TempDir dir;
  testsupport::WriteFile(dir / "data.qpk", testsupport::ShowArchive());
  const auto run = testsupport::Run(CARTOON_BINARY, {}, RecordingOptions(dir, "none", "/dev/full"));
  EXPECT_EQ(run.exitCode, 73) << run.err;
  EXPECT_EQ(run.err, "Recording to /dev/full failed: No space left on device\n");
  // The show went on to its end: the closing Enter was read.
  EXPECT_NE(run.out.find("[OK]"), std::string::npos) << run.out;
}

TEST(RecordedShow, ADiskThatFillsLeavesAGifOfTheWholeFramesBeforeIt) {
  TempDir full, cut;
  ASSERT_EQ(RunRecording(full, "none").exitCode, 0);
  const DecodedGif whole = ExpectTheWholeShow(full);

  // A file size limit stands in for a full disk: writes past it fail (EFBIG, its signal ignored).
  testsupport::WriteFile(cut / "data.qpk", testsupport::ShowArchive());
  const auto run = testsupport::Run(
      "/bin/sh", {"-c", "ulimit -f 16 && trap '' XFSZ && exec \"$0\"", CARTOON_BINARY},
      RecordingOptions(cut, "none", cut / "show.gif"));
  EXPECT_EQ(run.exitCode, 73) << run.err;
  EXPECT_EQ(run.err, "Recording to " + (cut / "show.gif") + " failed: File too large\n");
  DecodedGif gif;
  std::string error;
  ASSERT_TRUE(testsupport::ReadGif(cut / "show.gif", gif, error, false)) << error;
  ASSERT_GE(gif.frames.size(), 1u);
  ASSERT_LT(gif.frames.size(), whole.frames.size());
  for (size_t i = 0; i < gif.frames.size(); ++i) {
    ASSERT_EQ(gif.frames[i].delay, whole.frames[i].delay) << "frame " << i;
    ASSERT_EQ(gif.frames[i].screenHash, whole.frames[i].screenHash) << "frame " << i;
  }
}

// The show on the real clock, headless, ended by a signal once its recording has begun.
struct SignalledRun {
  bool diedOfSignal = false;
  int signal = 0;
  int exitCode = -1;
};

SignalledRun SignalTheShow(const TempDir& dir, int signal) {
  testsupport::WriteFile(dir / "data.qpk", testsupport::ShowArchive());
  const std::string gif = dir / "show.gif";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("CARTOON_DISPLAY", "none", 1);
    ::setenv("CARTOON_CLOCK", "real", 1);
    ::setenv("CARTOON_KEYS", kShowKeys, 1);
    ::setenv("CARTOON_RECORD", gif.c_str(), 1);
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) ::signal(s, SIG_DFL);
    if (::chdir(dir.path().c_str()) != 0 || !::freopen("/dev/null", "w", stdout)) ::_exit(127);
    ::execl(CARTOON_BINARY, CARTOON_BINARY, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // A second of the show after its first frame: a few frames written, one standing.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (FileSize(gif) <= 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));
  ::kill(pid, signal);
  int status = 0;
  ::waitpid(pid, &status, 0);
  SignalledRun run;
  run.diedOfSignal = WIFSIGNALED(status);
  run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(RecordedShow, AnEndSignalCompletesTheGifAndThenEndsTheProgramAsTheSignalAsks) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(::strsignal(signal));
    TempDir dir;
    const SignalledRun run = SignalTheShow(dir, signal);
    EXPECT_TRUE(run.diedOfSignal) << "exit code " << run.exitCode;
    EXPECT_EQ(run.signal, signal);
    DecodedGif gif;
    std::string error;
    ASSERT_TRUE(testsupport::ReadGif(dir / "show.gif", gif, error, false)) << error;
    ASSERT_GE(gif.frames.size(), 2u);
    // The frame standing when the signal came is there with the time it stood.
    EXPECT_GT(gif.frames.back().delay, 0);
  }
}

TEST(RecordedShow, ARecordingNamingTheArchiveIsRefusedBeforeAnythingIsWritten) {
  struct Case {
    const char* name;
    std::string record;  // relative to the show's directory
    bool archive = true;
    std::string stored = "data.qpk";  // the archive's name on disk
  };
  const std::vector<Case> cases = {
      {"the archive's name", "data.qpk"},
      {"another path to it", "sub/../data.qpk"},
      {"a link to it", "link.gif"},
      {"a hard link to it", "hard.gif"},
      {"the archive's name with no archive there", "data.qpk", false},
      {"a dangling link to where the archive would be", "link.gif", false},
      {"the name of a DOS disk's archive", "DATA.QPK", true, "DATA.QPK"},
      {"the name the show asks a DOS disk's archive by", "data.qpk", true, "DATA.QPK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string archive = dir / c.stored;
    const auto bytes = testsupport::ShowArchive();
    if (c.archive) testsupport::WriteFile(archive, bytes);
    ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0755), 0);
    ASSERT_EQ(::symlink(c.stored.c_str(), (dir / "link.gif").c_str()), 0);
    if (c.archive) {
      ASSERT_EQ(::link(archive.c_str(), (dir / "hard.gif").c_str()), 0);
    }
    const auto run =
        testsupport::Run(CARTOON_BINARY, {}, RecordingOptions(dir, "none", dir / c.record));
    EXPECT_EQ(run.exitCode, 73);
    EXPECT_NE(run.err.find("cannot be written"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("the program reads"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");  // refused before "Loading..."
    if (c.archive) {
      EXPECT_EQ(testsupport::ReadFile(archive),
                std::vector<unsigned char>(bytes.begin(), bytes.end()));
      EXPECT_FALSE(c.stored != "data.qpk" && testsupport::FileExists(dir / "data.qpk"));
    } else {
      EXPECT_FALSE(testsupport::FileExists(archive));
    }
  }
}

// The drawn show recorded into dir/show.gif on the virtual clock, headless, as nobody when the test
// runs as root (the folder is then made one that anyone may write): the pid of the program
// started. Its recording's second pass makes the file smaller, and so replaces it.
pid_t StartRecordingShow(const TempDir& dir, const std::map<std::string, std::string>& env = {}) {
  testsupport::WriteFile(dir / "data.qpk", testsupport::ReadFile(SHOW_ARCHIVE));
  if (::geteuid() == 0) ::chmod(dir.path().c_str(), 0777);
  const std::string gif = dir / "show.gif";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("CARTOON_DISPLAY", "none", 1);
    ::setenv("CARTOON_CLOCK", "virtual", 1);
    ::setenv("CARTOON_KEYS", kShowKeys, 1);
    ::setenv("CARTOON_RECORD", gif.c_str(), 1);
    for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) ::signal(s, SIG_DFL);
    if (::chdir(dir.path().c_str()) != 0 || !::freopen("/dev/null", "w", stdout)) ::_exit(127);
    if (::geteuid() == 0) {
      ::execl("/usr/bin/setpriv", "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
              CARTOON_BINARY, static_cast<char*>(nullptr));
    } else {
      ::execl(CARTOON_BINARY, CARTOON_BINARY, static_cast<char*>(nullptr));
    }
    ::_exit(127);
  }
  return pid;
}

SignalledRun WaitForTheShow(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  SignalledRun run;
  run.diedOfSignal = WIFSIGNALED(status);
  run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// The names in dir that start with prefix.
std::vector<std::string> NamesStartingWith(const TempDir& dir, const std::string& prefix) {
  std::vector<std::string> names;
  if (DIR* folder = ::opendir(dir.path().c_str())) {
    while (const dirent* entry = ::readdir(folder)) {
      if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) == 0) {
        names.emplace_back(entry->d_name);
      }
    }
    ::closedir(folder);
  }
  return names;
}

TEST(RecordedShow, TheSecondPassReplacesOnlyTheFileItStreamedWhenTheNameIsSwappedForALink) {
  TempDir dir;
  testsupport::WriteFile(dir / "victim.txt", std::string("precious"));
  // The moment after the second pass has read the recording, as another user of the folder
  // watches it: the name goes to a link to another file.
  const int watch = ::inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, dir.path().c_str(), IN_CLOSE_NOWRITE), 0);
  const pid_t pid = StartRecordingShow(dir);
  bool swapped = false;
  alignas(inotify_event) char events[4096];
  pollfd ready{watch, POLLIN, 0};
  while (!swapped && ::poll(&ready, 1, 120000) > 0) {
    const ssize_t length = ::read(watch, events, sizeof events);
    for (ssize_t at = 0; at < length && !swapped;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      if (event->len > 0 && std::strcmp(event->name, "show.gif") == 0) {
        ASSERT_EQ(::rename((dir / "show.gif").c_str(), (dir / "streamed.gif").c_str()), 0);
        ASSERT_EQ(::symlink("victim.txt", (dir / "show.gif").c_str()), 0);
        swapped = true;
      }
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  ::close(watch);
  const SignalledRun run = WaitForTheShow(pid);
  ASSERT_TRUE(swapped);
  EXPECT_EQ(run.exitCode, 0);
  const auto victim = testsupport::ReadFile(dir / "victim.txt");
  EXPECT_EQ(std::string(victim.begin(), victim.end()), "precious");
  struct stat link {};
  ASSERT_EQ(::lstat((dir / "show.gif").c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  // What was streamed stays whole, under the name it was moved to.
  DecodedGif gif;
  std::string error;
  EXPECT_TRUE(testsupport::ReadGif(dir / "streamed.gif", gif, error, false)) << error;
  EXPECT_GT(gif.frames.size(), 100u);
  EXPECT_EQ(NamesStartingWith(dir, ".cartoon-"), std::vector<std::string>{});
}

TEST(RecordedShow, AnEndSignalDuringTheSecondPassEndsTheProgramAndLeavesTheStreamedGif) {
  // The second pass's first write of the new file (the show's frames go by pwrite).
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
    SCOPED_TRACE(::strsignal(signal));
    TempDir dir;
    const pid_t pid = StartRecordingShow(
        dir, testsupport::KillAtWriteEnv(KILL_AT_WRITE, "KILL_AT_WRITE", 1, signal));
    const SignalledRun run = WaitForTheShow(pid);
    EXPECT_TRUE(run.diedOfSignal) << "exit code " << run.exitCode;
    EXPECT_EQ(run.signal, signal);
    ExpectTheWholeShow(dir);
    // Nothing of the new file is left.
    EXPECT_EQ(NamesStartingWith(dir, ".cartoon-"), std::vector<std::string>{});
  }
}

TEST(RecordedShow, ALinkTheKernelWouldNotFollowIsRefusedBeforeAnythingIsWritten) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to record as another user";
  // A sticky folder anyone may write, owned by root; the link a stranger's, the follower nobody.
  TempDir dir;
  testsupport::WriteFile(dir / "data.qpk", testsupport::ShowArchive());
  ASSERT_EQ(::mkdir((dir / "pictures").c_str(), 0777), 0);
  ASSERT_EQ(::chmod((dir / "pictures").c_str(), 0777), 0);
  ASSERT_EQ(::symlink("pictures/show.gif", (dir / "link.gif").c_str()), 0);
  ASSERT_EQ(::lchown((dir / "link.gif").c_str(), 4321, 4321), 0);
  ASSERT_EQ(::chmod(dir.path().c_str(), 01777), 0);
  testsupport::RunOptions options = RecordingOptions(dir, "none", dir / "link.gif");
  const auto run = testsupport::Run(
      "/usr/bin/setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", CARTOON_BINARY},
      options);
  EXPECT_EQ(run.exitCode, 73);
  EXPECT_EQ(run.err, "The recording " + (dir / "link.gif") +
                         " cannot be written: " + (dir / "link.gif") + ": Permission denied\n");
  EXPECT_EQ(run.out, "");
  EXPECT_FALSE(testsupport::FileExists(dir / "pictures/show.gif"));
  ASSERT_EQ(::chmod(dir.path().c_str(), 0700), 0);
}

}  // namespace
