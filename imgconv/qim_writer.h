// The QIM writer: one PCX picture in, one QIM file out (16-byte header, 768 palette bytes, then
// width bytes of each row).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/qim.h"
#include "host/output.h"
#include "imgconv/pcx.h"

namespace imgconv {

// A picture as the QIM writer takes it: `height` rows of `lineLength` bytes (width pixels and the
// line's padding), of which the first heldSize are held (the rest count as 0), and 256 colours of
// DAC values.
struct QimSource {
  uint16_t width = 0;
  uint16_t height = 0;
  size_t lineLength = 0;
  const uint8_t* pixels = nullptr;
  size_t heldSize = 0;
  const uint8_t* palette = nullptr;  // 768 bytes
  uint8_t keyColor = 0;              // the first pixel
};

// The QIM file IMGCONV writes for the picture: "QIM>", its size, the wait value, the
// transparency, the key colour, 256 colours, then the first width bytes of each row.
std::vector<uint8_t> QimFileBytes(const QimSource& source, uint8_t transparent, uint16_t waitValue);

class QimWriter {
 public:
  // Converts inputName to outputName: loads the PCX picture whole, writes the QIM file beside its
  // final name and renames it into place, then disposes of the picture. Does not return when the
  // picture cannot be read or the file cannot be written (see host::Output for links, FIFOs and
  // the permissions kept).
  static std::unique_ptr<QimWriter> Convert(const std::string& outputName,
                                            const std::string& inputName, uint8_t transparent,
                                            uint16_t waitValue);

  common::QimHeader header;
  std::unique_ptr<PcxPicture> source;  // disposed of before Convert returns
  host::Output file;                   // open only while Convert runs

 private:
  QimWriter() = default;
};

}  // namespace imgconv
