// Standard input for the terminal tools, and the standard output and error of every program.
#include "host/terminal.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace host {

namespace {

int ReadByte() {
  unsigned char c = 0;
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n == 1) return c;
    if (n < 0 && errno == EINTR) continue;
    return -1;
  }
}

class OsHostTerminal final : public Terminal {
 public:
  int ReadKeyByte() override {
    std::fflush(stdout);
    termios saved{};
    if (::tcgetattr(STDIN_FILENO, &saved) != 0) return ReadByte();
    // One key as it is pressed: no waiting for a line, no echo; Ctrl+C still interrupts.
    termios raw = saved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    const int c = ReadByte();
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    return c;
  }

  int ReadInputByte() override {
    std::fflush(stdout);
    return ReadByte();
  }
};

}  // namespace

std::unique_ptr<Terminal> OsTerminal() {
  return std::make_unique<OsHostTerminal>();
}

bool WriteStandardOutput(std::string_view text) {
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
}

bool FlushStandardOutput() {
  return std::fflush(stdout) == 0;
}

void WriteErrorLine(std::string_view text) {
  std::fflush(stdout);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

}  // namespace host
