// The host in a browser or node: a sleep hands control back to the event loop, and files are not
// synced, since the file system for node cannot sync a file (its fsync fails on every one); a
// page's files live in memory.
#include <emscripten.h>

#include "host/system.h"

namespace host::system {

void Sleep(int64_t microseconds) {
  emscripten_sleep(static_cast<unsigned>((microseconds + 999) / 1000));
}

bool SyncToDisk(int) {
  return true;
}

void StartToDisk(int) {}

bool SyncFileSystem(int) {
  return true;
}

}  // namespace host::system
