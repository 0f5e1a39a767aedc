// Preloaded (LD_PRELOAD) into a program under test, so that it dies of SIGKILL at a chosen write,
// as a kill -9, a crash or the end of the machine would stop it there, or gets another signal
// there, as from a Ctrl-C or a kill:
//   KILL_AT_PWRITE=N  the Nth call of pwrite (counted from 1) kills the program before it writes;
//   KILL_TEARS=1      ... after writing the first half of it, when it is longer than 32 bytes
//                     (a kill can cut a long write short, never one of a few bytes);
//   KILL_AT_WRITE=N   the Nth call of write to a regular file (the terminal's lines and pipes are
//                     not counted) does the same;
//   KILL_SIGNAL=S     the signal of number S is raised there instead of SIGKILL; should the
//                     program live on, the write then goes ahead.
// Without KILL_AT_PWRITE or KILL_AT_WRITE the program runs as it would.
#include <dlfcn.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>

namespace {

using PwriteFunction = ssize_t (*)(int, const void*, size_t, off_t);
using WriteFunction = ssize_t (*)(int, const void*, size_t);

long pwriteCalls = 0;
long writeCalls = 0;

// Counts one more call; true when it is the one that variable names.
bool IsTheChosenCall(const char* variable, long& calls) {
  const char* at = std::getenv(variable);
  return at != nullptr && ++calls == std::atol(at);
}

void Interrupt() {
  const char* signal = std::getenv("KILL_SIGNAL");
  raise(signal != nullptr ? std::atoi(signal) : SIGKILL);
}

ssize_t KillOrPwrite(const char* name, int fd, const void* buffer, size_t n, off_t offset) {
  static PwriteFunction real = nullptr;
  if (real == nullptr) real = reinterpret_cast<PwriteFunction>(dlsym(RTLD_NEXT, name));
  if (IsTheChosenCall("KILL_AT_PWRITE", pwriteCalls)) {
    if (std::getenv("KILL_TEARS") != nullptr && n > 32) real(fd, buffer, n / 2, offset);
    Interrupt();
  }
  return real(fd, buffer, n, offset);
}

bool IsRegularFile(int fd) {
  struct stat status {};
  return fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

extern "C" ssize_t pwrite(int fd, const void* buffer, size_t n, off_t offset) {
  return KillOrPwrite("pwrite", fd, buffer, n, offset);
}

extern "C" ssize_t pwrite64(int fd, const void* buffer, size_t n, off_t offset) {
  return KillOrPwrite("pwrite64", fd, buffer, n, offset);
}

extern "C" ssize_t write(int fd, const void* buffer, size_t n) {
  static WriteFunction real = nullptr;
  if (real == nullptr) real = reinterpret_cast<WriteFunction>(dlsym(RTLD_NEXT, "write"));
  if (std::getenv("KILL_AT_WRITE") != nullptr && IsRegularFile(fd) &&
      IsTheChosenCall("KILL_AT_WRITE", writeCalls)) {
    Interrupt();
  }
  return real(fd, buffer, n);
}
