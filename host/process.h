// The end of the process.
#pragma once

namespace host {

// Ends the process with code, running the exit handlers (a machine's, which completes a
// recording) and flushing the C library's streams.
[[noreturn]] void EndProcess(int code);
// Ends the process with code at once, running no exit handler: for a display whose connection is
// gone, which nothing may call on again.
[[noreturn]] void EndProcessAtOnce(int code);
// Runs handler when the process ends through EndProcess or by returning from main; false when it
// cannot be registered.
bool AtProcessEnd(void (*handler)());

}  // namespace host
