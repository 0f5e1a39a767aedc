// A file of the host reached at absolute positions with no buffer of its own, for a writer that
// must know what has reached the disk and must keep other writers out while it works: ArcMake's
// archive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/file.h"

namespace host {

class File;

class LockedFile {
 public:
  enum class Opened {
    kOpen,        // an existing regular file, open for reading and writing
    kMissing,     // no file of that name (a link to nothing included)
    kNotRegular,  // a FIFO, a device or a socket: never an archive
    kFailed,      // it exists but cannot be opened for reading and writing (a directory, say)
  };
  enum class Created {
    kCreated,  // the file now exists holding the bytes given
    kExists,   // a file of that name exists and was left alone
    kFailed,   // no file could be made under that name
  };

  LockedFile() = default;
  ~LockedFile() { Close(); }
  LockedFile(LockedFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  LockedFile& operator=(LockedFile&& other) noexcept;
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;

  // Opens an existing file for reading and writing. Opening never waits (a FIFO with no reader,
  // a modem line), and only a regular file is kept open.
  Opened OpenExisting(const std::string& path);
  // Makes a new file at path that holds bytes from the moment it appears under that name, so
  // that no other program ever sees it empty; never replaces anything. The file is not left open.
  static Created CreateHolding(const std::string& path, const void* bytes, size_t n);

  // Waits until no other program holds the file's lock, then holds it until Close (an advisory
  // lock of the whole file, which the operating system drops when the program ends however it
  // ends). After a second of waiting, waiting is called once, so that the wait can be told. False
  // when the file system cannot lock.
  bool LockExclusive(const std::function<void()>& waiting = nullptr);
  // The open file's identity; false when the system cannot say.
  bool Identity(FileIdentity& identity) const;
  // Reads up to n bytes at position; returns how many were read (fewer at the end of the file),
  // or -1 when the read failed.
  int64_t ReadAt(int64_t position, void* buffer, size_t n);
  // Writes n bytes at position; false when they could not all be written.
  bool WriteAt(int64_t position, const void* buffer, size_t n);
  // The file's length in bytes, or -1.
  int64_t Size();
  // Cuts or extends the file to length bytes.
  bool Truncate(int64_t length);
  // What CopyFrom did: how many bytes of the source it stands for, and whether it stopped on a
  // failure to read the source or to write this file.
  struct Copied {
    enum class Failed { kNone, kReading, kWriting };
    int64_t bytes = 0;
    Failed failed = Failed::kNone;
    bool atEnd = false;  // the source held nothing after them: its stream was left unmoved
  };
  // Copies the regular file source, from its start and before anything was read from it, to
  // position: at most `most` bytes, as long as the file system says the file is, in large
  // pieces and its holes left as holes (SEEK_DATA, SEEK_HOLE), so that a large file costs few
  // calls and a sparse one no writes of zeros. The file is left extended to position + bytes, and
  // source standing there, so that a plain copy goes on from where this one ended (a source that is
  // no regular file, or that grows meanwhile), unless atEnd tells that the source ends there.
  // Copies nothing from what is not a regular file.
  Copied CopyFrom(File& source, int64_t position, int64_t most);
  // Returns once everything written has reached the disk.
  bool Sync();
  // Closes the file, which lets its lock go; false when the system reports a failed write.
  bool Close();
  bool IsOpen() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  std::vector<unsigned char> piece_;  // CopyFrom's memory, kept for the next copy
};

}  // namespace host
