#include "host/window/window_system.h"

#include <dirent.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace host::window {

sigset_t EndingSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

bool WaitOnConnection(int connection, int timeoutMs) {
  // The signals are held back from the check to the wait, which lets them in atomically: one
  // that comes in between is not lost to a full timeout.
  const sigset_t ending = EndingSignals();
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &ending, &before);
  sigset_t pending;
  sigpending(&pending);
  bool signalled = false;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    if (sigismember(&pending, signal) == 1 && sigismember(&before, signal) == 0) signalled = true;
  }
  if (!signalled) {
    pollfd watched{connection, POLLIN, 0};
    const timespec timeout{timeoutMs / 1000, static_cast<long>(timeoutMs % 1000) * 1000000L};
    signalled = ppoll(&watched, 1, &timeout, &before) < 0 && errno == EINTR;
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);  // a pending signal is handled here
  return !signalled;
}

bool HasGpuDevice() {
  struct stat status;
  if (stat("/dev/nvidiactl", &status) == 0) return true;
  DIR* dri = opendir("/dev/dri");
  if (dri == nullptr) return false;
  bool found = false;
  while (const dirent* entry = readdir(dri)) {
    if (std::strncmp(entry->d_name, "renderD", 7) == 0 ||
        std::strncmp(entry->d_name, "card", 4) == 0) {
      found = true;
      break;
    }
  }
  closedir(dri);
  return found;
}

bool IsGpuExtension(std::string_view name) {
  return name == "DRI3" || name == "DRI2" || name == "NV-GLX";
}

}  // namespace host::window
