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

std::vector<uint8_t> QimFileBytes(const QimSource& source, uint8_t transparent,
                                  uint16_t waitValue) {
  common::QimHeader header;
  header.width = source.width;
  header.height = source.height;
  header.delay = waitValue;
  header.transparent = transparent;
  header.keyColor = source.keyColor;
  header.colorCount = 256;  // the reader's lastColor + 1
  header.reserved = 0;

  // The whole file in one block (at most 16 + 768 + 65535 bytes): the rows are the first width
  // bytes of each PCX line, the line padding dropped.
  const size_t paletteSize = PcxPicture::kPaletteSize;
  const size_t rowBytes = source.width;
  std::vector<uint8_t> bytes(common::kQimHeaderSize + paletteSize + rowBytes * source.height);
  common::EncodeQimHeader(header, bytes.data());
  std::memcpy(bytes.data() + common::kQimHeaderSize, source.palette, paletteSize);
  uint8_t* out = bytes.data() + common::kQimHeaderSize + paletteSize;
  // Rows past what is held are 0, as the zeroed block already is.
  for (size_t row = 0; row < source.height; ++row, out += rowBytes) {
    const size_t at = row * source.lineLength;
    if (at >= source.heldSize) break;
    std::memcpy(out, source.pixels + at, std::min(rowBytes, source.heldSize - at));
  }
  return bytes;
}

std::unique_ptr<QimWriter> QimWriter::Convert(const std::string& outputName,
                                              const std::string& inputName, uint8_t transparent,
                                              uint16_t waitValue) {
  std::unique_ptr<QimWriter> writer(new QimWriter());
  writer->source = PcxPicture::Load(inputName, transparent);
  const PcxPicture& picture = *writer->source;

  const QimSource source{picture.width,   picture.height,   picture.lineLength,
                         PcxPixels.get(), picture.heldSize, picture.palette.data(),
                         picture.keyColor};
  const std::vector<uint8_t> bytes = QimFileBytes(source, transparent, waitValue);
  writer->header = common::DecodeQimHeader(bytes.data());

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
