// An output file of the host that is never seen half-written under its name: the bytes go to a
// new file made beside the name, which takes it by a rename once they are all on the disk; a
// signal that ends the program removes that new file first. A name taken only while it is free
// is given, where the file system can, to a file made without any name and linked there.
#pragma once

#include <signal.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

namespace host {

// A temporary file that the ending signals remove, as their handler reads it: a copy of its path
// that needs no allocation, in a list of all such files. Changed only with those signals blocked.
// One whose output is complete (Output::Ready) the handler puts in place instead.
struct HeldTemporary {
  char path[4096] = {};  // Linux's PATH_MAX: a longer path cannot be opened
  HeldTemporary* next = nullptr;
  bool complete = false;
  int fd = -1;             // the file, open, while complete
  bool freeName = false;   // the name is taken only while free (link), else replaced (rename)
  bool unnamed = false;    // path names the open descriptor of a file without a name (linked)
  char target[4096] = {};  // the name it takes, while complete
};

// SIGINT, SIGTERM and SIGHUP held back in this thread for the scope's life: the outputs begun,
// made ready and committed within it change the list of temporary files that those signals'
// handler reads without two calls to the system each time. A signal that comes meanwhile acts
// when the outermost scope ends. Scopes nest.
class EndSignalsHeld {
 public:
  EndSignalsHeld();
  ~EndSignalsHeld();
  EndSignalsHeld(const EndSignalsHeld&) = delete;
  EndSignalsHeld& operator=(const EndSignalsHeld&) = delete;

 private:
  bool outermost_;
  sigset_t before_{};
};

class Output {
 public:
  // How an output takes the name it is given.
  enum class Takes {
    // The file the name leads to: a symbolic link is followed to the file it names, which is the
    // one replaced (the link stays a link), and the new file gets its permissions (and, where the
    // system lets us, its owner and group). A FIFO or a device is written directly: there is
    // nothing to replace. IMGCONV's pictures, the recording's second pass.
    kFileNamed,
    // The name itself: whatever holds it, a link or a FIFO included, is replaced by a new file
    // with the permissions of any new file.
    kName,
    // The name while it is free: whatever holds it (a link to nothing too), there at the start or
    // coming meanwhile, is kept, and the output fails as kNameTaken.
    kFreeName,
  };
  // What made the last Begin, Write or Commit fail.
  enum class Failure {
    kNone,
    kNameTaken,  // Takes::kFreeName found the name held
    kCreating,   // no file could be made to write
    kWriting,    // the bytes, or their way to the disk, failed
    kRenaming,   // the new file could not take the name
  };

  // program names the temporary files: ".program-" and 8 hex digits.
  explicit Output(const char* program = "imgconv", Takes takes = Takes::kFileNamed)
      : program_(program), takes_(takes) {}
  // An output neither committed nor abandoned is abandoned.
  ~Output() { Abandon(); }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // Opens the output named path, as takes says. A new file is written through a temporary file
  // created exclusively under a name of its own in the same directory, so that nothing waiting
  // under a guessed name is ever written through. False when no file can be opened. While the
  // temporary file exists, SIGINT, SIGTERM and SIGHUP, where they would end the program, remove
  // it first.
  bool Begin(const std::string& path);
  // Writes n bytes; false when they could not all be written.
  bool Write(const void* bytes, size_t n);
  // Tells that every byte is written: from now on an ending signal puts the output in place (on
  // the disk, under its name) as Commit would, instead of removing it, so that outputs committed
  // later, in a batch, end as if each had been committed at once.
  void Ready();
  // Starts putting what was written on the disk without waiting, so that the Commit of this
  // output, and of others written after it, waits less for the disk.
  void StartToDisk();
  // Puts what was written in place: on the disk, under the name. False when that failed; nothing
  // is left of the temporary file.
  bool Commit();
  // Puts on the disk all that was written to the file system the output lies on, its own bytes
  // with it: one wait for a batch of outputs, each then put in place by CommitSynced. False when
  // that failed.
  bool SyncFileSystem();
  // Commit, for an output whose bytes a SyncFileSystem has put on the disk since they were
  // written: it takes the name without waiting for the disk again.
  bool CommitSynced();
  // Drops what was written: the temporary file is removed and the name stays as it was.
  void Abandon();

  // Whether the bytes go to a new file that takes the name, and not straight into a FIFO or a
  // device.
  bool MakesANewFile() const { return unnamed_ || !temporary_.empty(); }

  Failure LastFailure() const { return failure_; }
  // The system's reason for the last failure, as strerror words it.
  const std::string& Reason() const { return reason_; }

 private:
  // Notes why the output failed (error: errno's number); returns false.
  bool Fail(Failure failure, int error);
  bool Fail(Failure failure, std::string reason);
  // Gives the temporary file the target's name, as takes_ says; false when it cannot.
  bool TakeTheName();
  // Commit, with its own wait for the disk or after a SyncFileSystem.
  bool Complete(bool synced);
  // Complete for a file made without a name: it is linked under the free name.
  bool NameTheUnnamed(bool synced);

  const char* program_;
  const Takes takes_;
  int fd_ = -1;
  std::string target_;     // the name the new file takes (kFileNamed: its links followed)
  std::string temporary_;  // the file written; empty when the target is written directly
  bool unnamed_ = false;   // the file written has no name yet (held_.path names its descriptor)
  bool keepMode_ = false;  // the target is a regular file whose permissions the new one takes
  uint32_t mode_ = 0;      // the target's permission bits
  uint32_t owner_ = 0;     // the target's owner and group, kept where the system lets us
  uint32_t group_ = 0;
  Failure failure_ = Failure::kNone;
  std::string reason_;
  HeldTemporary held_;  // temporary_ as the signal handler reads it
};

// Output::SyncFileSystem on a thread of its own, so that the program writes its next outputs while
// the disk takes the ones before: Start begins it for an output, Wait returns what SyncFileSystem
// returned. The thread takes none of the end signals, which stay the program's thread's. Without
// threads (a browser's build) Start syncs at once.
class FileSystemSync {
 public:
  FileSystemSync() = default;
  ~FileSystemSync() { Wait(); }
  FileSystemSync(const FileSystemSync&) = delete;
  FileSystemSync& operator=(const FileSystemSync&) = delete;

  // output must stay, untouched, until Wait.
  void Start(Output& output);
  // False also when no sync was started since the last Wait.
  bool Wait();

 private:
  std::thread thread_;
  bool started_ = false;
  bool synced_ = false;
};

// A file rewritten in place, where others may write its folder: only the file first written there
// is ever replaced. The folder is held open from the start, the new file is made in it (unnamed
// until it is complete, where the file system can: O_TMPFILE) and renamed over the name only
// while the name still holds the first file itself (not a link, not another file). An ending
// signal that has come (host/signals.h) drops the rewrite; so does one that ends the program
// meanwhile, leaving nothing behind.
class Rewrite {
 public:
  explicit Rewrite(const char* program) : program_(program) {}
  ~Rewrite();
  Rewrite(const Rewrite&) = delete;
  Rewrite& operator=(const Rewrite&) = delete;

  // Holds the folder of path, whose last part is a name in it (no link); false when it cannot be
  // opened.
  bool HoldFolder(const std::string& path);
  // Whether the name now holds the file open as fd: the same device and inode, and no link.
  bool NameHolds(int fd) const;
  // The file under the name, open for reading (a link is not followed); -1 when it cannot be.
  int OpenForReading() const;
  // The new file, with the permissions of the file open as fd; false when it cannot be made.
  bool Begin(int fd);
  bool Write(const void* bytes, size_t n);
  // Puts the new file, on the disk, under the name, where the name still holds the file open as
  // fd and no ending signal has come; otherwise nothing is left of the new file. False when the
  // name was not replaced.
  bool Commit(int fd);
  void Abandon();

 private:
  const char* program_;
  int folder_ = -1;
  std::string folderPath_;  // with its slash; empty for the working directory
  std::string name_;
  int fd_ = -1;
  std::string temporary_;  // the new file's name in the folder; empty while it has none
  HeldTemporary held_;     // folderPath_ + temporary_, as the signal handler reads it
  bool holding_ = false;   // held_ is among the files the end signals remove
};

}  // namespace host
