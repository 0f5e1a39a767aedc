// The loops that every file of the host is read and written through. A read or a write may move
// fewer bytes than asked (a pipe, a signal part-way, a full disk), or be interrupted by a signal
// before it moves any: these go on until all is moved or the system says why not.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host {

// Opens path as open(2) does, again when a signal interrupts the open; the descriptor, or -1.
int OpenRetrying(const char* path, int flags, unsigned mode = 0);

// Reads from fd until n bytes are in buffer or the file ends, at position (below 0: from where the
// file stands). Returns how many were read, or -1 when a read failed (errno says why).
int64_t ReadAll(int fd, void* buffer, size_t n, int64_t position = -1);

// Writes all n bytes to fd, at position (below 0: where the file stands). Returns 0, or the
// reason it could not (errno's number; a write that takes nothing counts as a full disk).
int WriteAll(int fd, const void* bytes, size_t n, int64_t position = -1);

// How many descriptors the process may hold open at once (its soft limit); -1 when there is no
// limit or the system cannot say.
int64_t MostOpenDescriptors();

}  // namespace host
