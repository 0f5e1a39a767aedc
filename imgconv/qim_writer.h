// The QIM writer: one PCX picture in, one QIM file out (16-byte header, 768 palette bytes, then
// width bytes of each row).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/qim.h"
#include "host/output.h"
#include "imgconv/pcx.h"

namespace imgconv {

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
