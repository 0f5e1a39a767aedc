/*
 * Repeats system calls that a signal interrupts and carries on after short transfers, counting the
 * bytes moved so far. A position of 0 or more goes through pread or pwrite, which leave the file's
 * own offset alone; a negative one uses and moves that offset.
 */
#include "host/descriptor.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

namespace host {

int OpenRetrying(const char* path, int flags, unsigned mode) {
  for (;;) {
    const int fd = ::open(path, flags, static_cast<mode_t>(mode));
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

int64_t ReadAll(int fd, void* buffer, size_t n, int64_t position) {
  auto* bytes = static_cast<unsigned char*>(buffer);
  size_t done = 0;
  while (done < n) {
    const ssize_t got = position >= 0
                            ? ::pread(fd, bytes + done, n - done,
                                      static_cast<off_t>(position + static_cast<int64_t>(done)))
                            : ::read(fd, bytes + done, n - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return static_cast<int64_t>(done);
}

int WriteAll(int fd, const void* bytes, size_t n, int64_t position) {
  const auto* at = static_cast<const unsigned char*>(bytes);
  while (n > 0) {
    const ssize_t written =
        position >= 0 ? ::pwrite(fd, at, n, static_cast<off_t>(position)) : ::write(fd, at, n);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return written < 0 ? errno : ENOSPC;
    at += written;
    n -= static_cast<size_t>(written);
    // pwrite does not advance the file's offset, so position has to move along with at: of 10
    // bytes for position 100, a first write of 4 leaves 6 for 104.
    if (position >= 0) position += written;
  }
  return 0;
}

int64_t MostOpenDescriptors() {
  rlimit limit{};
  // RLIM_INFINITY is a value of an unsigned type, so it is ruled out before the cast to a signed
  // number.
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return -1;
  return static_cast<int64_t>(limit.rlim_cur);
}

}  // namespace host
