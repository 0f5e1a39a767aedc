// The host's files reached at absolute positions: POSIX descriptors, pread and pwrite, flock.
#include "host/locked_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "host/descriptor.h"
#include "host/file.h"
#include "host/system.h"

namespace host {

namespace {

// A new file holding bytes, made directly under path: the way of file systems without hard
// links. Another program may see it empty for a moment.
LockedFile::Created CreateDirectly(const std::string& path, const void* bytes, size_t n) {
  const int fd = OpenRetrying(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return errno == EEXIST ? LockedFile::Created::kExists : LockedFile::Created::kFailed;
  const bool written = WriteAll(fd, bytes, n, 0) == 0;
  if (::close(fd) != 0 || !written) {
    ::unlink(path.c_str());
    return LockedFile::Created::kFailed;
  }
  return LockedFile::Created::kCreated;
}

}  // namespace

LockedFile& LockedFile::operator=(LockedFile&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

LockedFile::Opened LockedFile::OpenExisting(const std::string& path) {
  Close();
  // O_NONBLOCK: a FIFO or a device must not hold the open up; a regular file ignores the flag.
  const int fd = OpenRetrying(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return Opened::kMissing;
    // Without the right to write, a FIFO is still no archive: say so rather than "cannot open".
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode) &&
        !S_ISDIR(status.st_mode)) {
      return Opened::kNotRegular;
    }
    return Opened::kFailed;
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    ::close(fd);
    return Opened::kFailed;
  }
  if (!S_ISREG(status.st_mode)) {
    ::close(fd);
    return Opened::kNotRegular;
  }
  fd_ = fd;
  return Opened::kOpen;
}

LockedFile::Created LockedFile::CreateHolding(const std::string& path, const void* bytes,
                                              size_t n) {
  // Written whole as a file without a name in path's directory, then given path as its name:
  // linking fails when path exists, so nothing is replaced, and the file appears complete. A
  // program killed before the link leaves nothing behind.
  const size_t slash = path.rfind('/');
  const std::string directory =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const int fd = OpenRetrying(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  // A file system without unnamed files, or a directory that is not there (which the direct
  // creation then reports).
  if (fd < 0) return CreateDirectly(path, bytes, n);
  if (WriteAll(fd, bytes, n, 0) != 0) {
    ::close(fd);
    return Created::kFailed;
  }
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  const int linked = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW);
  const int linkError = errno;
  ::close(fd);
  if (linked == 0) return Created::kCreated;
  if (linkError == EEXIST) return Created::kExists;
  // No /proc to name the file by, or a file system that does not link.
  return CreateDirectly(path, bytes, n);
}

bool LockedFile::LockExclusive(const std::function<void()>& waiting) {
  if (fd_ < 0) return false;
  // Asked without waiting for a second, then told and waited for.
  constexpr int kTries = 100;
  for (int tried = 0; tried < kTries; ++tried) {
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    ::usleep(1000000 / kTries);
  }
  if (waiting) waiting();
  for (;;) {
    if (::flock(fd_, LOCK_EX) == 0) return true;
    if (errno != EINTR) return false;
  }
}

bool LockedFile::Identity(FileIdentity& identity) const {
  struct stat status {};
  if (fd_ < 0 || ::fstat(fd_, &status) != 0) return false;
  identity = {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
  return true;
}

int64_t LockedFile::ReadAt(int64_t position, void* buffer, size_t n) {
  if (fd_ < 0 || position < 0) return -1;
  return ReadAll(fd_, buffer, n, position);
}

bool LockedFile::WriteAt(int64_t position, const void* buffer, size_t n) {
  return fd_ >= 0 && position >= 0 && WriteAll(fd_, buffer, n, position) == 0;
}

int64_t LockedFile::Size() {
  struct stat status {};
  if (fd_ < 0 || ::fstat(fd_, &status) != 0) return -1;
  return static_cast<int64_t>(status.st_size);
}

bool LockedFile::Truncate(int64_t length) {
  if (fd_ < 0 || length < 0) return false;
  for (;;) {
    if (::ftruncate(fd_, static_cast<off_t>(length)) == 0) return true;
    if (errno != EINTR) return false;
  }
}

namespace {

// The copy goes through memory in pieces of this size. The entry's data start 32 bytes into a
// block of the archive, where copy_file_range cannot share blocks and its copy of page after
// page in the kernel measured slower (0.87 s for 1 GB on ext4) than pread and pwrite of 1 MiB
// (0.51 s; 64,000 bytes: 0.88 s).
constexpr size_t kCopyPiece = size_t{1} << 20;

// The first offset at or after at where data lie in fd, up to length: length when only a hole is
// left. Where the file system cannot tell, everything is data.
// A system without SEEK_DATA and SEEK_HOLE (a browser's file system) is all data.
int64_t DataFrom([[maybe_unused]] int fd, int64_t at, [[maybe_unused]] int64_t length) {
#if defined(SEEK_DATA)
  const off_t data = ::lseek(fd, static_cast<off_t>(at), SEEK_DATA);
  if (data >= 0) return std::min<int64_t>(data, length);
  return errno == ENXIO ? length : at;
#else
  return at;
#endif
}

// Where the data that start at `at` end in fd: the next hole, or length.
int64_t HoleFrom([[maybe_unused]] int fd, [[maybe_unused]] int64_t at, int64_t length) {
#if defined(SEEK_HOLE)
  const off_t hole = ::lseek(fd, static_cast<off_t>(at), SEEK_HOLE);
  return hole >= 0 ? std::min<int64_t>(hole, length) : length;
#else
  return length;
#endif
}

}  // namespace

LockedFile::Copied LockedFile::CopyFrom(File& source, int64_t position, int64_t most) {
  Copied copied;
  if (fd_ < 0 || source.handle_ == nullptr || position < 0) return copied;
  const int from = ::fileno(source.handle_);
  struct stat status {};
  if (from < 0 || ::fstat(from, &status) != 0 || !S_ISREG(status.st_mode)) return copied;
  int64_t length = std::min<int64_t>(static_cast<int64_t>(status.st_size), most);
  // A file with a block on the disk for each of its bytes has no hole to look for: two seeks
  // fewer for each of the many small files of a list.
  const bool maybeHoles = static_cast<int64_t>(status.st_blocks) * 512 < length;
  int64_t at = 0;
  int64_t writtenTo = 0;  // where the last piece written ended
  while (at < length && copied.failed == Copied::Failed::kNone) {
    // A hole of the source stays one: the bytes past the archive's end read as zeros already.
    if (maybeHoles) at = DataFrom(from, at, length);
    const int64_t end = at < length && maybeHoles ? HoleFrom(from, at, length) : length;
    while (at < end) {
      // Kept from one copy to the next: a fresh piece for each file of a list would be cleared
      // each time, and a small file needs no more than its size.
      const size_t n = static_cast<size_t>(std::min<int64_t>(end - at, kCopyPiece));
      if (piece_.size() < n) piece_.resize(std::max(n, std::min(piece_.size() * 2, kCopyPiece)));
      const int64_t got = ReadAll(from, piece_.data(), n, at);
      if (got <= 0) {
        if (got < 0) copied.failed = Copied::Failed::kReading;
        length = at;
        break;
      }
      if (WriteAll(fd_, piece_.data(), static_cast<size_t>(got), position + at) != 0) {
        copied.failed = Copied::Failed::kWriting;
        break;
      }
      at += got;
      writtenTo = at;
    }
  }
  copied.bytes = std::min(at, length);
  // A source that ends in a hole: the archive still reaches the entry's end.
  struct stat target {};
  if (copied.failed == Copied::Failed::kNone && writtenTo < copied.bytes &&
      (::fstat(fd_, &target) != 0 ||
       (target.st_size < position + copied.bytes && !Truncate(position + copied.bytes)))) {
    copied.failed = Copied::Failed::kWriting;
  }
  if (copied.failed != Copied::Failed::kNone) return copied;
  // Whether the source ends here: then its stream need not be moved, nor read to find its end.
  unsigned char past = 0;
  if (copied.bytes == length && ReadAll(from, &past, 1, copied.bytes) == 0) {
    copied.atEnd = true;
    return copied;
  }
  if (std::fseek(source.handle_, static_cast<long>(copied.bytes), SEEK_SET) != 0) {
    copied.failed = Copied::Failed::kReading;
  }
  return copied;
}

bool LockedFile::Sync() {
  return fd_ >= 0 && system::SyncToDisk(fd_);
}

bool LockedFile::Close() {
  if (fd_ < 0) return true;
  const bool ok = ::close(fd_) == 0;
  fd_ = -1;
  return ok;
}

}  // namespace host
