// The host at home: the thread sleeps, and files reach the disk by fsync.
#include "host/system.h"

#include <unistd.h>

#include <chrono>
#include <thread>

namespace host::system {

void Sleep(int64_t microseconds) {
  std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
}

bool SyncToDisk(int fd) {
  return ::fsync(fd) == 0;
}

}  // namespace host::system
