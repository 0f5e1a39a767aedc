#include "imgconv/qim_writer.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "imgconv/failure.h"

namespace imgconv {

namespace {

void PutU16(uint8_t* at, uint16_t v) {
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
}

void EncodeHeader(const QimHeader& header, uint8_t* out) {
  std::memcpy(out, header.magic, 4);
  PutU16(out + 4, header.width);
  PutU16(out + 6, header.height);
  PutU16(out + 8, header.delay);
  out[10] = header.transparent;
  out[11] = header.keyColor;
  PutU16(out + 12, header.colorCount);
  PutU16(out + 14, header.reserved);
}

[[noreturn]] void CannotWrite(const std::string& outputName, const std::string& temporaryName) {
  std::error_code ignored;
  std::filesystem::remove(temporaryName, ignored);
  ConvertFailure(kExitCannotWrite, "Cannot write QIM file " + outputName);
}

}  // namespace

std::unique_ptr<QimWriter> QimWriter::Convert(const std::string& outputName,
                                              const std::string& inputName, uint8_t transparent,
                                              uint16_t waitValue) {
  std::unique_ptr<QimWriter> writer(new QimWriter());
  writer->source = PcxPicture::Load(inputName, transparent);
  const PcxPicture& picture = *writer->source;

  QimHeader& header = writer->header;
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
  std::vector<uint8_t> bytes(kHeaderSize + paletteSize + rowBytes * picture.height);
  EncodeHeader(header, bytes.data());
  std::memcpy(bytes.data() + kHeaderSize, picture.palette.data(), paletteSize);
  uint8_t* out = bytes.data() + kHeaderSize + paletteSize;
  // Rows past what PcxPixels holds are 0, as the zeroed block already is.
  for (size_t row = 0; row < picture.height; ++row, out += rowBytes) {
    const size_t at = row * picture.lineLength;
    if (at >= picture.heldSize) break;
    std::memcpy(out, PcxPixels.get() + at, std::min(rowBytes, picture.heldSize - at));
  }

  // Beside the final name, so that a failure never leaves half a picture under it, and so that
  // the rename stays within one file system.
  const std::string temporaryName = outputName + ".imgconv-tmp";
  if (!writer->file.Open(temporaryName, common::File::Mode::kReplace)) {
    ConvertFailure(kExitCannotWrite, "Cannot create QIM file " + outputName);
  }
  const bool written = writer->file.Write(bytes.data(), bytes.size());
  if (!writer->file.Close() || !written) CannotWrite(outputName, temporaryName);
  std::error_code error;
  std::filesystem::rename(temporaryName, outputName, error);
  if (error) CannotWrite(outputName, temporaryName);

  writer->source.reset();
  return writer;
}

}  // namespace imgconv
