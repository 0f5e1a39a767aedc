// The host at home: the thread sleeps, and files reach the disk by fsync.
#include "host/system.h"

#include <fcntl.h>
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

bool SyncFileSystem(int fd) {
  return ::syncfs(fd) == 0;
}

void StartToDisk(int fd) {
  // A hint: a failure leaves it to SyncToDisk.
  (void)::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

}  // namespace host::system
