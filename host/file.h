// The files that the programs read, as the PC's DOS opened them, and the operations on names. A
// file written at positions under a lock is a host::LockedFile (host/locked_file.h), a file
// written whole a host::Output (host/output.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace host {

// Which file a name or an open file is: its device and inode, the same for every name of it.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// What tells one state of a file from another: which file it is, its length and when it was last
// written.
struct FileState {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t modifiedNanoseconds = 0;
  bool operator==(const FileState&) const = default;
};

// A file as a stream of single bytes, buffered by the C library. Positions and sizes count bytes.
class File {
 public:
  enum class Mode {
    kRead,       // an existing file, for reading
    kReadWrite,  // an existing file, for reading and writing
    kCreateNew,  // a new file for reading and writing; fails when the name exists
    kReplace,    // a new or emptied file for writing
  };

  File() = default;
  ~File() { Close(); }
  File(File&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // False when the file cannot be opened in that mode; a directory is never a file. An existing
  // file (kRead, kReadWrite) is looked for as DOS found it (see FindAsDos); a new file (kCreateNew,
  // kReplace) takes the name given.
  bool Open(const std::string& path, Mode mode);
  // Opens an existing regular file for reading, found as Open finds it, without waiting (a FIFO
  // with no writer, a device); notRegular tells a file that is there but no regular file.
  bool OpenRegular(const std::string& path, bool& notRegular);
  // Closes the file; false when buffered data could not be written.
  bool Close();
  bool IsOpen() const { return handle_ != nullptr; }

  // Reads up to n bytes; returns how many were read (fewer at the end of the file or on error).
  size_t Read(void* buffer, size_t n);
  // Reads up to n bytes at offset, past the stream's buffer and without moving its position, in
  // as few calls of the system as the bytes allow; returns how many were read (fewer at the end
  // of the file), or -1 when a read failed.
  int64_t ReadAt(int64_t offset, void* buffer, size_t n);
  // Whether a read or write has failed, as opposed to a read that met the end of the file.
  bool Failed();
  // Writes n bytes; false when they could not all be written.
  bool Write(const void* buffer, size_t n);
  bool Seek(int64_t position);
  int64_t Position();
  // Length of the file in bytes; the position is kept.
  int64_t Size();
  // Writes buffered data to the operating system.
  bool Flush();
  // The open file's identity; false when the system cannot say.
  bool Identity(FileIdentity& identity);
  // The same, with the length of a regular file in regularSize (-1 for any other), in one look.
  bool Identity(FileIdentity& identity, int64_t& regularSize);
  // The open file's state, when it was last written long enough ago that any later write shows
  // in it: a file system keeps modification times to a clock tick (2 s on FAT), so a file written
  // again within the same tick, at the same length, would keep its state. None for a file written
  // in the last seconds, or one that cannot be looked at.
  std::optional<FileState> SettledState();

 private:
  // Copies from the file's descriptor, beside the C library's buffer (see LockedFile::CopyFrom).
  friend class LockedFile;
  std::FILE* handle_ = nullptr;
};

// The path under which DOS would have found the file at path: the path itself when that name
// exists, else the one entry of its directory whose name differs from its last part only in the
// case of ASCII letters (DOS names were case-blind, so a "DATA.QPK" from a DOS disk answers to
// data.qpk). With two or more such entries, or none, the path itself, which then fails to open.
std::string FindAsDos(const std::string& path);

// path with every symbolic link at its end followed, as the kernel follows links: followed names
// the file to open or create (a link to nothing names the file it would make; a loop of links is
// left to fail on opening). False (errno EACCES) at a link the kernel's protection of links
// (fs.protected_symlinks) would refuse: in a sticky folder that anyone may write, owned neither
// by whoever follows it nor by the folder's owner.
bool FollowLinks(const std::string& path, std::string& followed);

// The installed data of the program: a file opened for reading by a relative name that the current
// directory does not have at all is opened from this folder instead. `cartoon` sets it once at
// start-up to its installed show; empty (no folder) otherwise, and every other open is unchanged.
void SetInstalledDataDirectory(std::string directory);

// Reads the whole file at path into bytes; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes);

// The operations on names that the programs need besides File; each reports success, none throws.
bool FileExists(const std::string& path);
bool RemoveFile(const std::string& path);
// Replaces whatever to names with from (a link at to is replaced itself, never followed).
bool RenameFile(const std::string& from, const std::string& to);
// The same, saying why it failed.
bool RenameFile(const std::string& from, const std::string& to, std::string& error);
// Anything holds the name: a file, a directory, a link (one that leads nowhere too).
bool NameTaken(const std::string& path);
// The name leads to a directory (following links, as a user's folder name means).
bool IsDirectory(const std::string& path);
// The name leads to a FIFO or a device (following links): a stream that is written as it stands,
// never replaced by a file.
bool IsStreamOrDevice(const std::string& path);

enum class Renamed {
  kDone,
  kExists,  // something already holds to; from is kept
  kFailed,  // error says why; from is kept
};
// Gives the file from the name to only where to is free: a file that appears there meanwhile is
// kept. A rename that refuses a taken name where the file system has one (one step, so nothing can
// come between), else a hard link where the name is free, then from removed; on a file system
// without hard links the name is looked at just before renaming.
Renamed RenameWithoutReplacing(const std::string& from, const std::string& to, std::string& error);

}  // namespace host
