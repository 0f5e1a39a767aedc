// The signals that ask a program to end (SIGINT, SIGTERM, SIGHUP), caught so that it can complete
// what it writes first: the handler only notes the signal, and the program's waits ask for it. A
// signal the program was started ignoring stays ignored; a second one ends the program at once.
#pragma once

namespace host {

void CatchEndSignals();
// The end signal that has arrived since CatchEndSignals, or 0.
int EndSignal();
// Ends the process as the signal asks: its default action, raised again (exit code 128 + the
// signal's number, should the process live on).
[[noreturn]] void DieOfSignal(int signal);

}  // namespace host
