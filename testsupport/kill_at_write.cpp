// Preloaded (LD_PRELOAD) into a program under test, so that it dies of SIGKILL at a chosen
// positioned write, as a kill -9, a crash or the end of the machine would stop it there:
//   KILL_AT_PWRITE=N  the Nth call of pwrite (counted from 1) kills the program before it writes;
//   KILL_TEARS=1      ... after writing the first half of it, when it is longer than 32 bytes
//                     (a kill can cut a long write short, never one of a few bytes).
// Without KILL_AT_PWRITE the program runs as it would.
#include <dlfcn.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>

namespace {

using PwriteFunction = ssize_t (*)(int, const void*, size_t, off_t);

long calls = 0;

ssize_t KillOrWrite(const char* name, int fd, const void* buffer, size_t n, off_t offset) {
  static PwriteFunction real = nullptr;
  if (real == nullptr) real = reinterpret_cast<PwriteFunction>(dlsym(RTLD_NEXT, name));
  const char* at = std::getenv("KILL_AT_PWRITE");
  if (at != nullptr && ++calls == std::atol(at)) {
    if (std::getenv("KILL_TEARS") != nullptr && n > 32) real(fd, buffer, n / 2, offset);
    raise(SIGKILL);
  }
  return real(fd, buffer, n, offset);
}

}  // namespace

extern "C" ssize_t pwrite(int fd, const void* buffer, size_t n, off_t offset) {
  return KillOrWrite("pwrite", fd, buffer, n, offset);
}

extern "C" ssize_t pwrite64(int fd, const void* buffer, size_t n, off_t offset) {
  return KillOrWrite("pwrite64", fd, buffer, n, offset);
}
