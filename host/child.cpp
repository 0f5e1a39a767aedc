/*
 * Forks the process with a pipe between the two sides: fd_ is the write end in the copy and the
 * read end in the process. Fork comes first; then the copy ends in Report, while the process calls
 * Wait once, which closes fd_ and reaps pid_. A newline marks the answer as complete.
 */
#include "host/child.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>

namespace host {

namespace {

int64_t MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

bool Child::Fork() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return false;
  }
  if (pid == 0) {
    ::close(fds[0]);
    inChild_ = true;
    fd_ = fds[1];
    return true;
  }
  ::close(fds[1]);
  pid_ = pid;
  fd_ = fds[0];
  return true;
}

void Child::Report(const std::string& line) {
  const std::string text = line + "\n";
  size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd_, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  ::_exit(0);
}

std::optional<std::string> Child::Wait(int timeoutMs) {
  std::string text;
  // The deadline is fixed once, so interrupted polls and partial reads use up the same timeoutMs
  // instead of starting it again.
  const int64_t deadline = MonotonicMs() + timeoutMs;
  bool ended = false;
  while (!ended && text.find('\n') == std::string::npos) {
    const int64_t left = deadline - MonotonicMs();
    if (left <= 0) break;
    pollfd watched{fd_, POLLIN, 0};
    const int ready = ::poll(&watched, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buffer[512];
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ended = true;
    } else {
      text.append(buffer, static_cast<size_t>(n));
    }
  }
  ::close(fd_);
  fd_ = -1;
  const size_t end = text.find('\n');
  // Without a newline the copy may still be running, and the waitpid below would block until it
  // ended. A line cut off before its newline counts as no answer.
  if (end == std::string::npos) ::kill(pid_, SIGKILL);
  while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
  if (end == std::string::npos) return std::nullopt;
  return text.substr(0, end);
}

}  // namespace host
