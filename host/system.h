// What the host does differently where it runs, chosen by the build: natively (host/system.cpp),
// or in a browser or node (host/web/web_system.cpp, which the web build compiles in its place).
#pragma once

#include <cstdint>

namespace host::system {

// Sleeps for the given time (above 0). In a browser or node control goes back to the event loop
// meanwhile, for whole milliseconds.
void Sleep(int64_t microseconds);

// Returns once what was written to the file open as fd is on the disk; false when that failed.
// Where the file system cannot sync a file (node's in the web build, whose fsync fails on every
// one), true at once.
bool SyncToDisk(int fd);

// Starts putting what was written to the file open as fd on the disk, without waiting for it, so
// that a SyncToDisk of it later, or of a file written after it, waits less. Where files are not
// synced, nothing.
void StartToDisk(int fd);

// Returns once all that was written to the file system that the file open as fd lies on is on the
// disk (syncfs): one wait for many files. False when that failed; where files are not synced,
// true at once.
bool SyncFileSystem(int fd);

}  // namespace host::system
