// The operating system's signals that ask a program to end. The handler does nothing but note
// the signal (all a handler may safely do); the emulated PC's waits look at the note and end the
// program through its normal exit, so that a recording is completed first.
#include "host/signals.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>

namespace host {

namespace {

constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP};

volatile sig_atomic_t endSignal = 0;

void NoteEndSignal(int signal) {
  if (endSignal == 0) endSignal = signal;
}

}  // namespace

void CatchEndSignals() {
  for (const int signal : kEndSignals) {
    struct sigaction old {};
    if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = NoteEndSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESETHAND: a second signal, while the program finishes, takes the default action.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    ::sigaction(signal, &action, nullptr);
  }
}

int EndSignal() {
  return endSignal;
}

void DieOfSignal(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);
}

}  // namespace host
