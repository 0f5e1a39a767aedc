#include "host/output.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "host/descriptor.h"
#include "host/file.h"
#include "host/signals.h"
#include "host/system.h"

namespace host {

namespace {

// As many links as Linux follows in one lookup (its MAXSYMLINKS) before it reports a loop.
constexpr int kMostLinks = 40;
// Names to try before giving up on a directory where every one of them is taken.
constexpr int kMostTries = 100;

// The directory part of path, with its slash; empty for a name in the working directory.
std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// path with every symbolic link at its end followed; path itself when it is no link. A link
// whose target is missing names the file to create; a loop of links is left to fail on opening.
std::string FollowLinks(std::string path) {
  for (int hop = 0; hop < kMostLinks; ++hop) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
    std::string target(static_cast<size_t>(status.st_size) + 1, '\0');
    ssize_t length = 0;
    // The link may change between lstat and readlink: read until the buffer is not filled.
    for (;;) {
      length = readlink(path.c_str(), target.data(), target.size());
      if (length < 0) return path;
      if (static_cast<size_t>(length) < target.size()) break;
      target.resize(target.size() * 2);
    }
    target.resize(static_cast<size_t>(length));
    path = !target.empty() && target[0] == '/' ? target : DirectoryOf(path) + target;
  }
  return path;
}

// A name that no other run is likely to pick at the same moment; O_EXCL makes it safe whatever
// it is. The program's name (7 letters at most) and 8 hex digits: 17 characters at most, so that
// it fits in a directory wherever the output's own name fits.
std::string TemporaryName(const std::string& directory, const char* program, int attempt) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const uint32_t mixed = static_cast<uint32_t>(now.tv_nsec) * 2654435761u ^
                         static_cast<uint32_t>(getpid()) * 40503u ^
                         static_cast<uint32_t>(attempt) * 2246822519u;
  char name[32];
  std::snprintf(name, sizeof name, ".%.7s-%08x", program, mixed);
  return directory + name;
}

// The signals that ask a program to end, whose default action would leave a temporary file.
constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kEndSignalCount = static_cast<int>(sizeof kEndSignals / sizeof kEndSignals[0]);

// The temporary files of every output, newest first; while there is one, the actions the end
// signals had before, for the signals whose handler is ours. A handler reads them, so they change
// only with the end signals blocked: the handler never sees them half-changed.
HeldTemporary* heldTemporaries = nullptr;
struct sigaction actionsBefore[kEndSignalCount];
bool ours[kEndSignalCount] = {};

// Async-signal-safe: unlink, sigaction, sigprocmask and raise only.
void RemoveTemporariesAndDie(int signal) {
  for (const HeldTemporary* held = heldTemporaries; held != nullptr; held = held->next) {
    unlink(held->path);
  }
  DieOfSignal(signal);
}

// The end signals blocked for the scope's life, in the thread that makes and removes outputs.
class EndSignalsBlocked {
 public:
  EndSignalsBlocked() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : kEndSignals) sigaddset(&set, signal);
    pthread_sigmask(SIG_BLOCK, &set, &before_);
  }
  ~EndSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  EndSignalsBlocked(const EndSignalsBlocked&) = delete;
  EndSignalsBlocked& operator=(const EndSignalsBlocked&) = delete;

 private:
  sigset_t before_;
};

// Adds held to the files the end signals remove; the first one takes those signals whose action
// is still the default, the one that would end the program and leave the file. A signal that is
// ignored (nohup) or that the program handles itself, to end through its own exit, is left alone.
void Hold(HeldTemporary& held) {
  held.next = heldTemporaries;
  heldTemporaries = &held;
  if (held.next != nullptr) return;
  for (int i = 0; i < kEndSignalCount; ++i) {
    ours[i] = false;
    if (sigaction(kEndSignals[i], nullptr, &actionsBefore[i]) != 0 ||
        actionsBefore[i].sa_handler != SIG_DFL) {
      continue;
    }
    struct sigaction action {};
    action.sa_handler = RemoveTemporariesAndDie;
    // Another end signal waits while the files are removed.
    sigemptyset(&action.sa_mask);
    for (const int signal : kEndSignals) sigaddset(&action.sa_mask, signal);
    ours[i] = sigaction(kEndSignals[i], &action, nullptr) == 0;
  }
}

// Takes held out of the files the end signals remove; the last one gives them their actions back.
void Release(HeldTemporary& held) {
  for (HeldTemporary** link = &heldTemporaries; *link != nullptr; link = &(*link)->next) {
    if (*link == &held) {
      *link = held.next;
      break;
    }
  }
  held.next = nullptr;
  if (heldTemporaries != nullptr) return;
  for (int i = 0; i < kEndSignalCount; ++i) {
    if (ours[i]) sigaction(kEndSignals[i], &actionsBefore[i], nullptr);
    ours[i] = false;
  }
}

}  // namespace

bool Output::Fail(Failure failure, std::string reason) {
  failure_ = failure;
  reason_ = std::move(reason);
  return false;
}

bool Output::Fail(Failure failure, int error) {
  return Fail(failure, std::strerror(error));
}

bool Output::Begin(const std::string& path) {
  Abandon();
  failure_ = Failure::kNone;
  reason_.clear();
  keepMode_ = false;
  target_ = takes_ == Takes::kFileNamed ? FollowLinks(path) : path;
  if (takes_ == Takes::kFreeName && NameTaken(target_)) return Fail(Failure::kNameTaken, EEXIST);
  if (takes_ == Takes::kFileNamed) {
    struct stat status {};
    const bool exists = stat(target_.c_str(), &status) == 0;
    if (exists && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)) {
      // A FIFO or a device takes the bytes as they come: there is nothing to replace.
      fd_ = OpenRetrying(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
      return fd_ >= 0 || Fail(Failure::kCreating, errno);
    }
    keepMode_ = exists && S_ISREG(status.st_mode);
    mode_ = static_cast<uint32_t>(status.st_mode & 07777);
    owner_ = static_cast<uint32_t>(status.st_uid);
    group_ = static_cast<uint32_t>(status.st_gid);
  }
  const std::string directory = DirectoryOf(target_);
  // Blocked from the file's making to its holding, so that no signal comes between them.
  const EndSignalsBlocked blocked;
  for (int attempt = 0; attempt < kMostTries; ++attempt) {
    std::string name = TemporaryName(directory, program_, attempt);
    if (name.size() >= sizeof held_.path) return Fail(Failure::kCreating, ENAMETOOLONG);
    // O_EXCL with O_CREAT refuses any name that exists, a link included; 0666 lets the umask
    // decide a new file's permissions, as for any file a program creates.
    fd_ = OpenRetrying(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
      std::memcpy(held_.path, name.c_str(), name.size() + 1);
      Hold(held_);
      temporary_ = std::move(name);
      return true;
    }
    if (errno != EEXIST) return Fail(Failure::kCreating, errno);
  }
  return Fail(Failure::kCreating, EEXIST);
}

bool Output::Write(const void* bytes, size_t n) {
  if (fd_ < 0) return Fail(Failure::kWriting, EBADF);
  const int error = WriteAll(fd_, bytes, n);
  return error == 0 || Fail(Failure::kWriting, error);
}

bool Output::Commit() {
  if (fd_ < 0) return Fail(Failure::kWriting, EBADF);
  if (temporary_.empty()) {
    const bool closed = close(fd_) == 0;
    fd_ = -1;
    return closed || Fail(Failure::kWriting, errno);
  }
  if (keepMode_) {
    // The owner first: a change of owner may clear the set-user-ID bits that the mode restores.
    // Only a privileged run may give a file away, so a refusal leaves the file ours.
    if (fchown(fd_, owner_, group_) != 0) {
      // Keeping the group alone is allowed where we belong to it.
      (void)!fchown(fd_, static_cast<uid_t>(-1), group_);
    }
    if (fchmod(fd_, static_cast<mode_t>(mode_)) != 0) {
      Fail(Failure::kWriting, errno);
      Abandon();
      return false;
    }
  }
  // On the disk before it takes the name, so that a crash leaves the old file or the new one.
  const bool synced = system::SyncToDisk(fd_);
  const int syncError = errno;
  const bool closed = close(fd_) == 0;
  fd_ = -1;
  if (!synced || !closed) {
    Fail(Failure::kWriting, synced ? errno : syncError);
    Abandon();
    return false;
  }
  {
    // The rename and the letting go as one step for a signal: one between them would remove a
    // name that is no longer ours.
    const EndSignalsBlocked blocked;
    if (TakeTheName()) {
      Release(held_);
      temporary_.clear();
      return true;
    }
  }
  Abandon();
  return false;
}

bool Output::TakeTheName() {
  if (takes_ != Takes::kFreeName) {
    return rename(temporary_.c_str(), target_.c_str()) == 0 || Fail(Failure::kRenaming, errno);
  }
  std::string error;
  switch (RenameWithoutReplacing(temporary_, target_, error)) {
    case Renamed::kDone:
      return true;
    case Renamed::kExists:
      return Fail(Failure::kNameTaken, EEXIST);
    case Renamed::kFailed:
      break;
  }
  return Fail(Failure::kRenaming, error);
}

void Output::Abandon() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) {
    const EndSignalsBlocked blocked;
    unlink(temporary_.c_str());
    Release(held_);
  }
  temporary_.clear();
}

}  // namespace host
