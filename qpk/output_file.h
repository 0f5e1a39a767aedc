// Files that qpk makes: written beside their final name and put in place whole (host::Output), so
// that a failure or a signal never leaves part of one under that name, and never written through
// a link.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qpk {

enum class Written {
  kDone,
  kExists,  // the name is taken (a file, a link, a directory) and replacing was not asked for
  kFailed,  // error says why
};

// Makes the file at path from the bytes that make puts into its vector; make returns false and
// sets error when it fails. With replace, a file already at path is replaced (a link there is
// replaced itself, never followed); without, it is kept. Every error is the system's reason.
Written WriteFileWhole(
    const std::string& path, bool replace,
    const std::function<bool(std::vector<uint8_t>& bytes, std::string& error)>& make,
    std::string& error);

// The same for bytes at hand, with a file that cannot be created or written said in words.
Written WriteBytesWhole(const std::string& path, bool replace, const std::vector<uint8_t>& bytes,
                        std::string& error);

}  // namespace qpk
