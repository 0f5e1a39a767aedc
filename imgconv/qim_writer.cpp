#include "imgconv/qim_writer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/exit_codes.h"
#include "base/printable.h"
#include "common/failure.h"
#include "common/qim.h"

namespace imgconv {

namespace {

[[noreturn]] void CannotWrite(const std::string& outputName, host::Output& file) {
  file.Abandon();
  common::Fail(exit_codes::kCantCreat, "Cannot write QIM file " + base::Printable(outputName));
}

}  // namespace

std::unique_ptr<QimWriter> QimWriter::Convert(const std::string& outputName,
                                              const std::string& inputName, uint8_t transparent,
                                              uint16_t waitValue) {
  std::unique_ptr<QimWriter> writer(new QimWriter());
  writer->source = PcxPicture::Load(inputName, transparent);
  const PcxPicture& picture = *writer->source;

  common::QimHeader& header = writer->header;
  header.width = picture.width;
  header.height = picture.height;
  header.delay = waitValue;
  header.transparent = transparent;
  header.keyColor = picture.keyColor;
  header.colorCount = static_cast<uint16_t>(picture.lastColor + 1);
  header.reserved = 0;

  // The whole file in one block (at most 16 + 768 + 65535 bytes): the rows are the first width
  // bytes of each PCX line, the line padding dropped.
  const size_t paletteSize = picture.palette.size();
  const size_t rowBytes = picture.width;
  std::vector<uint8_t> bytes(common::kQimHeaderSize + paletteSize + rowBytes * picture.height);
  common::EncodeQimHeader(header, bytes.data());
  std::memcpy(bytes.data() + common::kQimHeaderSize, picture.palette.data(), paletteSize);
  uint8_t* out = bytes.data() + common::kQimHeaderSize + paletteSize;
  // Rows past what PcxPixels holds are 0, as the zeroed block already is.
  for (size_t row = 0; row < picture.height; ++row, out += rowBytes) {
    const size_t at = row * picture.lineLength;
    if (at >= picture.heldSize) break;
    std::memcpy(out, PcxPixels.get() + at, std::min(rowBytes, picture.heldSize - at));
  }

  // Through a file of its own beside the final name, so that a failure never leaves half a
  // picture under it and nothing waiting under a guessed name is written through.
  if (!writer->file.Begin(outputName)) {
    common::Fail(exit_codes::kCantCreat, "Cannot create QIM file " + base::Printable(outputName));
  }
  if (!writer->file.Write(bytes.data(), bytes.size()) || !writer->file.Commit()) {
    CannotWrite(outputName, writer->file);
  }

  writer->source.reset();
  return writer;
}

}  // namespace imgconv
