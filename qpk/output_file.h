// Files that qpk makes: written beside their final name and put in place whole, so that a failure
// or a signal never leaves part of one under that name, and never written through a link.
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

// Makes the file at path from what write puts into the temporary file whose name it is given;
// write returns false and sets error when it fails. With replace, a file already at path is
// replaced (a link there is replaced itself, never followed); without, it is kept.
Written WriteFileWhole(
    const std::string& path, bool replace,
    const std::function<bool(const std::string& temporary, std::string& error)>& write,
    std::string& error);

// The same for bytes.
Written WriteBytesWhole(const std::string& path, bool replace, const std::vector<uint8_t>& bytes,
                        std::string& error);

}  // namespace qpk
