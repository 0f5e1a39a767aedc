#include "host/output.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <utility>

#include "host/descriptor.h"
#include "host/file.h"
#include "host/signals.h"
#include "host/system.h"

namespace host {

namespace {

// Names to try before giving up on a directory where every one of them is taken.
constexpr int kMostTries = 100;

// The directory part of path, with its slash; empty for a name in the working directory.
std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A name that no other run is likely to pick at the same moment; O_EXCL makes it safe whatever
// it is. The program's name (7 letters at most) and 8 hex digits: 17 characters at most, so that
// it fits in a directory wherever the output's own name fits.
std::string TemporaryName(const std::string& directory, const char* program, int attempt) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Asked of the system once: the C library no longer keeps it, and a batch makes many names.
  static const uint32_t process = static_cast<uint32_t>(getpid());
  static uint32_t made = 0;
  const uint32_t mixed = static_cast<uint32_t>(now.tv_nsec) * 2654435761u ^ process * 40503u ^
                         static_cast<uint32_t>(attempt) * 2246822519u ^ ++made * 0x9e3779b9u;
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

// Async-signal-safe: fsync, link, rename, unlink, sigaction, sigprocmask and raise only. A
// complete output is put on the disk and under its name; what fails of that, and every other
// temporary file, is removed.
void RemoveTemporariesAndDie(int signal) {
  for (const HeldTemporary* held = heldTemporaries; held != nullptr; held = held->next) {
    if (held->complete && fsync(held->fd) == 0) {
      if (held->unnamed) {
        // Its path names the descriptor; a name taken meanwhile stays the other file's, and the
        // unnamed file goes with the program.
        [[maybe_unused]] const int linked =
            linkat(AT_FDCWD, held->path, AT_FDCWD, held->target, AT_SYMLINK_FOLLOW);
        continue;
      }
      if (!held->freeName && rename(held->path, held->target) == 0) continue;
      if (held->freeName) {
        // A name taken meanwhile stays the other file's: then this one goes, as below.
        [[maybe_unused]] const int linked = link(held->path, held->target);
      }
    }
    unlink(held->path);
  }
  DieOfSignal(signal);
}

// Whether a file made without a name (O_TMPFILE) can be given one later by the path of its
// descriptor, which needs /proc; asked once.
bool UnnamedFilesCanBeNamed() {
#if defined(O_TMPFILE)
  static const bool can = access("/proc/self/fd", X_OK) == 0;
  return can;
#else
  return false;
#endif
}

// Within the unit, the end signals are held back by the scope that also lets callers hold them
// over many outputs.
using EndSignalsBlocked = EndSignalsHeld;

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

namespace {
// How many EndSignalsHeld scopes this thread is inside: only the outermost asks the system. The
// browser's builds send no signals, and there a thread-local variable broke the page's saving and
// restoring of its stack around a sleep (a move of its time controls then trapped): a plain one.
#if defined(__EMSCRIPTEN__)
int heldDepth = 0;
#else
thread_local int heldDepth = 0;
#endif
}  // namespace

EndSignalsHeld::EndSignalsHeld() : outermost_(heldDepth++ == 0) {
  if (!outermost_) return;
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kEndSignals) sigaddset(&set, signal);
  pthread_sigmask(SIG_BLOCK, &set, &before_);
}

EndSignalsHeld::~EndSignalsHeld() {
  --heldDepth;
  if (outermost_) pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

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
  target_ = path;
  // A link the kernel would not follow (its protection of links) is not followed here either.
  if (takes_ == Takes::kFileNamed && !FollowLinks(path, target_)) {
    return Fail(Failure::kCreating, errno);
  }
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
#if defined(O_TMPFILE)
  if (takes_ == Takes::kFreeName && UnnamedFilesCanBeNamed()) {
    // A file without a name in the directory, linked under the free name once it is complete:
    // one change of the directory instead of a name made, renamed and removed, and nothing left
    // behind, whatever ends the program, before it is Ready. Where the file system cannot, a
    // named temporary file as below.
    fd_ = OpenRetrying(directory.empty() ? "." : directory.c_str(),
                       O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
      std::snprintf(held_.path, sizeof held_.path, "/proc/self/fd/%d", fd_);
      unnamed_ = true;
      return true;
    }
  }
#endif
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

void Output::StartToDisk() {
  if (fd_ >= 0) system::StartToDisk(fd_);
}

void Output::Ready() {
  if (fd_ < 0) return;
  if (!MakesANewFile() || keepMode_ || target_.size() >= sizeof held_.target) return;
  const EndSignalsBlocked blocked;
  std::memcpy(held_.target, target_.c_str(), target_.size() + 1);
  held_.fd = fd_;
  held_.freeName = takes_ == Takes::kFreeName;
  held_.unnamed = unnamed_;
  held_.complete = true;
  // An unnamed file needs no removing: the signals learn of it only now, to name it.
  if (unnamed_) Hold(held_);
}

bool Output::Commit() {
  return Complete(false);
}

bool Output::CommitSynced() {
  return Complete(true);
}

bool Output::SyncFileSystem() {
  if (fd_ < 0) return Fail(Failure::kWriting, EBADF);
  return system::SyncFileSystem(fd_) || Fail(Failure::kWriting, errno);
}

void FileSystemSync::Start(Output& output) {
  Wait();
  started_ = true;
#if defined(__EMSCRIPTEN__)
  synced_ = output.SyncFileSystem();
#else
  // Made with the end signals held back, the thread keeps them so: its mask is its maker's.
  const EndSignalsBlocked blocked;
  try {
    thread_ = std::thread([this, &output] { synced_ = output.SyncFileSystem(); });
  } catch (const std::system_error&) {
    // No thread to be had: the sync is waited for here.
    synced_ = output.SyncFileSystem();
  }
#endif
}

bool FileSystemSync::Wait() {
  if (thread_.joinable()) thread_.join();
  const bool synced = started_ && synced_;
  started_ = false;
  synced_ = false;
  return synced;
}

bool Output::Complete(bool synced) {
  if (fd_ < 0) return Fail(Failure::kWriting, EBADF);
  if (unnamed_) return NameTheUnnamed(synced);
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
  // On the disk before it takes the name, so that a crash leaves the old file or the new one; the
  // permissions just given are not, even after a SyncFileSystem.
  const bool onDisk = (synced && !keepMode_) || system::SyncToDisk(fd_);
  const int syncError = errno;
  if (held_.complete) {
    // Its descriptor is closed now: a signal from here on removes the file, as before Ready.
    const EndSignalsBlocked blocked;
    held_.complete = false;
  }
  const bool closed = close(fd_) == 0;
  fd_ = -1;
  if (!onDisk || !closed) {
    Fail(Failure::kWriting, onDisk ? errno : syncError);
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

bool Output::NameTheUnnamed(bool synced) {
  // On the disk before it takes the name, as a named one.
  if (!synced && !system::SyncToDisk(fd_)) {
    Fail(Failure::kWriting, errno);
    Abandon();
    return false;
  }
  bool linked = false;
  int linkError = 0;
  {
    // The link and the letting go as one step for a signal, which would link it a second time.
    const EndSignalsBlocked blocked;
    linked = linkat(AT_FDCWD, held_.path, AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW) == 0;
    linkError = errno;
    held_.complete = false;
    Release(held_);
  }
  // Its bytes are on the disk already: the descriptor's closing cannot lose them.
  close(fd_);
  fd_ = -1;
  unnamed_ = false;
  if (linked) return true;
  return Fail(linkError == EEXIST ? Failure::kNameTaken : Failure::kRenaming, linkError);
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
  if (unnamed_) {
    // Closed, it is gone.
    const EndSignalsBlocked blocked;
    held_.complete = false;
    Release(held_);
    unnamed_ = false;
  }
  if (!temporary_.empty()) {
    const EndSignalsBlocked blocked;
    held_.complete = false;
    unlink(temporary_.c_str());
    Release(held_);
  }
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  temporary_.clear();
}

Rewrite::~Rewrite() {
  Abandon();
  if (folder_ >= 0) close(folder_);
}

bool Rewrite::HoldFolder(const std::string& path) {
  if (folder_ >= 0) close(folder_);
  folderPath_ = DirectoryOf(path);
  name_ = path.substr(folderPath_.size());
  folder_ = OpenRetrying(folderPath_.empty() ? "." : folderPath_.c_str(),
                         O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return folder_ >= 0 && !name_.empty();
}

bool Rewrite::NameHolds(int fd) const {
  struct stat named {};
  struct stat open {};
  return folder_ >= 0 && fstatat(folder_, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         fstat(fd, &open) == 0 && S_ISREG(named.st_mode) && named.st_dev == open.st_dev &&
         named.st_ino == open.st_ino;
}

int Rewrite::OpenForReading() const {
  if (folder_ < 0) return -1;
  int fd;
  do {
    fd = openat(folder_, name_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

bool Rewrite::Begin(int fd) {
  Abandon();
  struct stat streamed {};
  if (folder_ < 0 || fstat(fd, &streamed) != 0) return false;
  // Unnamed: nothing is left of it, whatever ends the program, until it takes the name.
  fd_ = openat(folder_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd_ < 0) {
    const EndSignalsBlocked blocked;
    for (int attempt = 0; attempt < kMostTries && fd_ < 0; ++attempt) {
      std::string name = TemporaryName("", program_, attempt);
      const std::string held = folderPath_ + name;
      if (held.size() >= sizeof held_.path) return false;
      fd_ =
          openat(folder_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd_ >= 0) {
        std::memcpy(held_.path, held.c_str(), held.size() + 1);
        Hold(held_);
        holding_ = true;
        temporary_ = std::move(name);
      } else if (errno != EEXIST) {
        return false;
      }
    }
    if (fd_ < 0) return false;
  }
  // The streamed file's group where we belong to it, then its permissions.
  (void)!fchown(fd_, static_cast<uid_t>(-1), streamed.st_gid);
  if (fchmod(fd_, streamed.st_mode & 07777) != 0) {
    Abandon();
    return false;
  }
  return true;
}

bool Rewrite::Write(const void* bytes, size_t n) {
  return fd_ >= 0 && WriteAll(fd_, bytes, n) == 0;
}

bool Rewrite::Commit(int fd) {
  if (fd_ < 0) return false;
  if (!system::SyncToDisk(fd_)) {
    Abandon();
    return false;
  }
  {
    // From the naming to the rename, a signal waits: it finds the one file or the other.
    const EndSignalsBlocked blocked;
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    bool ending = EndSignal() != 0;
    for (const int signal : kEndSignals) ending = ending || sigismember(&pending, signal) == 1;
    if (!ending && temporary_.empty()) {
      // An unnamed file gets a name of its own in the folder.
      char self[32];
      std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd_);
      for (int attempt = 0; attempt < kMostTries && temporary_.empty(); ++attempt) {
        std::string name = TemporaryName("", program_, attempt);
        if (linkat(fd_, "", folder_, name.c_str(), AT_EMPTY_PATH) == 0 ||
            linkat(AT_FDCWD, self, folder_, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
          temporary_ = std::move(name);
        } else if (errno != EEXIST) {
          break;
        }
      }
    }
    // Checked last, just before the rename: the name may have been given to another file.
    if (!ending && !temporary_.empty() && NameHolds(fd) &&
        renameat(folder_, temporary_.c_str(), folder_, name_.c_str()) == 0) {
      if (holding_) Release(held_);
      holding_ = false;
      temporary_.clear();
      close(fd_);
      fd_ = -1;
      return true;
    }
    Abandon();
  }
  return false;
}

void Rewrite::Abandon() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) {
    const EndSignalsBlocked blocked;
    unlinkat(folder_, temporary_.c_str(), 0);
    if (holding_) Release(held_);
    holding_ = false;
  }
  temporary_.clear();
}

}  // namespace host
