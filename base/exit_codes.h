// The exit codes of our own, beside the numbered message tables of the units (which end the
// program with the message's number, 0 to 12). Named as <sysexits.h> names them where one matches.
#pragma once

namespace exit_codes {

constexpr int kUsage = 64;        // EX_USAGE: a malformed CARTOON_* setting
constexpr int kDataErr = 65;      // EX_DATAERR: an archive, entry or picture that is damaged
constexpr int kNoInput = 66;      // EX_NOINPUT: a list file that cannot be opened
constexpr int kUnavailable = 69;  // EX_UNAVAILABLE: the window cannot be opened
constexpr int kOsErr = 71;        // EX_OSERR: memory for a working buffer cannot be had
constexpr int kCantCreat = 73;    // EX_CANTCREAT: a file cannot be created or written
constexpr int kIoErr = 74;        // EX_IOERR: a read failed
// A headless key wait that can never end, as timeout(1) reports a command that ran out of time.
constexpr int kTimedOut = 124;
// The heap cannot supply pixels or a palette: the DOS run-time's "heap overflow" error.
constexpr int kHeapOverflow = 203;

}  // namespace exit_codes
