/*
 * Runs a child program over three pipes and gathers what it did. Run prepares the arguments and
 * environment, forks, feeds standard input, then polls both outputs until they end or the time is
 * up, and last reaps the child for its exit code, signal and peak memory. Around it stand helpers
 * for temporary directories, whole files and the environment that preloads a library.
 */
#include "testsupport/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

extern char** environ;

namespace testsupport {

namespace {

std::vector<std::string> BuildEnvironment(const RunOptions& options) {
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    // Split at the first equals sign, as a value may contain more of them.
    const auto eq = entry.find('=');
    if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  // Removal comes before addition, so a name in both unsetEnv and env ends up set.
  for (const auto& name : options.unsetEnv) vars.erase(name);
  for (const auto& [name, value] : options.env) vars[name] = value;
  std::vector<std::string> list;
  for (const auto& [name, value] : vars) list.push_back(name + "=" + value);
  return list;
}

}  // namespace

RunResult Run(const std::string& program, const std::vector<std::string>& args,
              const RunOptions& options) {
  int outPipe[2], errPipe[2], inPipe[2];
  if (pipe(outPipe) != 0 || pipe(errPipe) != 0 || pipe(inPipe) != 0)
    throw std::runtime_error("pipe failed");
  // argv and envp hold pointers into program, args and envList, which must therefore stay alive
  // and unchanged until the exec. They are built before the fork, which leaves the child little
  // but system calls to make.
  const std::vector<std::string> envList = BuildEnvironment(options);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : envList) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // A process group of its own lets the timeout kill the program together with the children that
    // stay in its group.
    setpgid(0, 0);
    if (options.closeStdin) {
      close(inPipe[0]);
      const int devNull = open("/dev/null", O_RDONLY);
      dup2(devNull, 0);
    } else {
      dup2(inPipe[0], 0);
    }
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    close(outPipe[0]);
    close(errPipe[0]);
    // While the child held this write end itself, it would never see its input end.
    close(inPipe[1]);
    // A failed chdir or exec shows up as exit code 127, not as an exception. _exit skips the exit
    // handlers and the buffered output copied from the parent.
    if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) _exit(127);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  // The parent's copies of the write ends must go, or the reads below would never report the end
  // of the output.
  close(outPipe[1]);
  close(errPipe[1]);
  close(inPipe[0]);
  if (!options.closeStdin) {
    const std::string& text = options.stdinText;
    size_t done = 0;
    // A program that ends without reading its input would otherwise kill the test with SIGPIPE;
    // now write fails and the loop stops.
    signal(SIGPIPE, SIG_IGN);
    while (done < text.size()) {
      const ssize_t n = write(inPipe[1], text.data() + done, text.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
  }
  close(inPipe[1]);

  RunResult result;
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
  while (open > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    // Reached also after a poll that ran out of time, as the remaining time is worked out anew on
    // each round. The negative pid addresses the whole group.
    if (left <= 0) {
      result.timedOut = true;
      kill(-pid, SIGKILL);
      break;
    }
    if (poll(fds, 2, static_cast<int>(left)) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      // Any event counts, not just POLLIN: a closed pipe may report POLLHUP alone, and the read
      // then returns 0.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[65536];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        // poll skips negative descriptors, so the other pipe can go on alone.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  // After a timeout, pipes may still be open here.
  for (auto& fd : fds)
    if (fd.fd >= 0) close(fd.fd);
  int status = 0;
  rusage usage{};
  // wait4 gives the usage of this one child, where getrusage would mix in the children reaped
  // before. Linux counts ru_maxrss in KiB.
  wait4(pid, &status, 0, &usage);
  result.maxRssKiB = usage.ru_maxrss;
  // A program ended by a signal keeps exitCode at -1; one killed at the time limit normally shows
  // signal 9.
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "cartoon-test-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's, so it needs the string's own buffer.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  // The temporary stream closes at the end of the statement, so the bytes are flushed before a
  // program is started on the file.
  std::ofstream(path, std::ios::binary) << bytes;
}

void WriteFile(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

std::vector<unsigned char> ReadFile(const std::string& path) {
  // A file that cannot be opened reads as empty.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::map<std::string, std::string> KillAtWriteEnv(const std::string& preload,
                                                  const std::string& trigger, int write,
                                                  int signal) {
  // A preloaded program must not stop ASan for the order of its libraries.
  const char* asan = std::getenv("ASAN_OPTIONS");
  // The option is appended to those already set, so they are kept and this one, coming last,
  // prevails.
  std::map<std::string, std::string> env = {
      {"LD_PRELOAD", preload},
      {trigger, std::to_string(write)},
      {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0"}};
  if (signal != 0) env["KILL_SIGNAL"] = std::to_string(signal);
  return env;
}

bool FileExists(const std::string& path) {
  return std::filesystem::exists(path);
}

}  // namespace testsupport
