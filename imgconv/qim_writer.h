// The QIM writer: one PCX picture in, one QIM file out (16-byte header, 768 palette bytes, then
// width bytes of each row).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/file.h"
#include "imgconv/pcx.h"

namespace imgconv {

// The QIM header as written at the start of the file, little-endian, 16 bytes.
struct QimHeader {
  char magic[4] = {'Q', 'I', 'M', '>'};
  uint16_t width = 0;
  uint16_t height = 0;
  uint16_t delay = 0;  // draws the picture stays on screen beyond the first, as a sprite frame
  uint8_t transparent = 0;
  uint8_t keyColor = 0;  // the top-left pixel
  uint16_t colorCount = 0;
  uint16_t reserved = 0;
};

class QimWriter {
 public:
  static constexpr size_t kHeaderSize = 16;

  // Converts inputName to outputName: loads the PCX picture whole, writes the QIM file beside its
  // final name and renames it into place, then disposes of the picture. Does not return when the
  // picture cannot be read or the file cannot be written.
  static std::unique_ptr<QimWriter> Convert(const std::string& outputName,
                                            const std::string& inputName, uint8_t transparent,
                                            uint16_t waitValue);

  QimHeader header;
  std::unique_ptr<PcxPicture> source;  // disposed of before Convert returns
  common::File file;                   // open only while Convert runs

 private:
  QimWriter() = default;
};

}  // namespace imgconv
