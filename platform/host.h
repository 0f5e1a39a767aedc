// The operating system's services under the PC layer: the terminal, standard input and the
// clocks. Implemented in platform/host_*.cpp, the only core files that include OS headers.
#pragma once

#include <cstdint>

namespace pc::host {

// One byte of standard input, read in raw mode (no line editing, no echo) when standard input is
// a terminal; -1 at the end of input or on an error.
int ReadKeyByte();
// One byte of standard input as it comes (line-buffered on a terminal); -1 at the end of input.
int ReadInputByte();

// Microseconds since an arbitrary moment, never going backwards.
int64_t MonotonicMicroseconds();
// Microseconds since the last local midnight, by the wall clock.
int64_t LocalMicrosecondsOfDay();
// Sleeps for the given time (nothing when it is 0 or less).
void SleepMicroseconds(int64_t microseconds);

}  // namespace pc::host
