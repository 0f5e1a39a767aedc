#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace common {

// A list file read as DOS text: a line ends at CR LF, at a lone CR or at a lone LF; a Ctrl-Z
// (26) ends the file as its physical end does; a line keeps its first 255 characters and the rest
// of it is skipped. Blanks are kept. The last line counts whether or not a line end follows it.
class TextFile {
 public:
  // False when the file cannot be opened or read.
  bool Open(const std::string& path);
  // True at the end of the file or at a Ctrl-Z.
  bool AtEnd() const { return position_ >= bytes_.size(); }
  // The next line without its line end; an empty text at the end of the file.
  std::string ReadLine();
  // The line last read was longer than 255 characters and was cut: as a file name it would name
  // another file.
  bool LastLineCut() const { return lastLineCut_; }

 private:
  std::vector<uint8_t> bytes_;
  size_t position_ = 0;
  bool lastLineCut_ = false;
};

}  // namespace common
