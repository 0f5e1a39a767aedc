#include "imgconv/pcx.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>
#include <system_error>

#include "base/exit_codes.h"
#include "base/printable.h"
#include "common/failure.h"
#include "common/file.h"
#include "common/little_endian.h"
#include "pc/pc.h"

namespace imgconv {

std::unique_ptr<uint8_t[]> PcxPixels;

namespace {

constexpr uint8_t kManufacturer = 10;  // ZSoft's mark in byte 0
constexpr uint8_t kVersion = 5;        // the version that carries a 256-colour palette
constexpr uint8_t kBitsPerPixel = 8;
constexpr uint8_t kPaletteMarker = 12;  // the byte before the 768-byte palette
// A byte of 192 or more (two top bits set) starts a run whose count is its low six bits.
constexpr uint8_t kRunMark = 192;
// The longest run: its count is the run byte less 192.
constexpr size_t kMostRun = 63;
// The player keeps a picture's size in 16 bits.
constexpr int32_t kMostPixels = 65535;

constexpr std::string_view kPcxMessages[] = {
    "PCX file not found",
    "This is not PCX file",
    "Wrong version or color depth of PCX-image",
    "Wrong palette",
};

uint16_t HeaderU16(const std::array<uint8_t, PcxPicture::kHeaderSize>& header, size_t at) {
  return common::GetU16(header.data() + at);
}

}  // namespace

void PcxError(uint8_t code) {
  pc::ConsoleWriteLine(kPcxMessages[code]);
  pc::Exit(code);
}

void PcxBodyDecoder::Feed(const uint8_t* data, size_t dataSize) {
  const uint8_t* in = data;
  const uint8_t* const inEnd = data + dataSize;
  uint8_t* out = out_;
  uint8_t* const outEnd = outEnd_;
  uint8_t runByte = runByte_;
  if (valueDue_ && in != inEnd) {
    // The value of the run whose byte ended the last piece; the pixels had room then.
    const uint8_t value = *in++;
    const size_t count = std::min<size_t>(runByte - kRunMark, static_cast<size_t>(outEnd - out));
    std::memset(out, value, count);
    out += count;
    valueDue_ = false;
  }
  while (in != inEnd && out != outEnd) {
    const uint8_t b = *in++;
    if (b < kRunMark) {
      *out++ = b;
      continue;
    }
    runByte = b;
    if (in == inEnd) {
      valueDue_ = true;
      break;
    }
    const uint8_t value = *in++;
    const size_t count = std::min<size_t>(b - kRunMark, static_cast<size_t>(outEnd - out));
    std::memset(out, value, count);
    out += count;
  }
  out_ = out;
  runByte_ = runByte;
}

uint8_t PcxBodyDecoder::RunCount() const {
  return static_cast<uint8_t>(runByte_ - (runByte_ >= kRunMark ? kRunMark : 0));
}

uint8_t DecodePcxBody(const uint8_t* data, size_t dataSize, uint8_t* pixels, size_t pixelSize) {
  PcxBodyDecoder decoder(pixels, pixelSize);
  decoder.Feed(data, dataSize);
  return decoder.RunCount();
}

std::unique_ptr<PcxPicture> PcxPicture::Load(const std::string& fileName, uint8_t transparent) {
  std::unique_ptr<PcxPicture> picture(new PcxPicture());
  PcxPicture& p = *picture;
  common::File file;
  if (!file.Open(fileName, common::File::Mode::kRead)) PcxError(0);
  const int64_t size = file.Size();
  if (size < 0)
    common::Fail(exit_codes::kIoErr, "Cannot read PCX file " + base::Printable(fileName));

  p.ReadHeader(file);
  if (size < static_cast<int64_t>(kFrameSize)) {
    common::Fail(exit_codes::kDataErr, "PCX file " + base::Printable(fileName) +
                                           " is too short for its header and palette");
  }
  p.ReadPalette(file, size, fileName);
  p.TakeDimensions(fileName);
  p.transparent = transparent;
  p.lastColor = 255;
  // The VGA DAC takes 6 bits per component; PCX stores 8.
  for (uint8_t& component : p.palette) component = static_cast<uint8_t>(component >> 2);
  p.ReadBody(file, size, fileName);
  p.Decode(file, fileName);
  file.Close();
  return picture;
}

void PcxPicture::ReadHeader(common::File& file) {
  // A file shorter than the header leaves the rest of it 0, which the checks below refuse.
  file.Read(header.data(), header.size());
  if (header[0] != kManufacturer) PcxError(1);
  if (header[1] != kVersion || header[3] != kBitsPerPixel) PcxError(2);
}

// The marker and the palette are the file's last 769 bytes.
void PcxPicture::ReadPalette(common::File& file, int64_t size, const std::string& fileName) {
  if (!file.Seek(size - static_cast<int64_t>(kPaletteSize) - 1) || file.Read(&code, 1) != 1 ||
      file.Read(palette.data(), palette.size()) != palette.size()) {
    common::Fail(exit_codes::kIoErr, "Cannot read PCX file " + base::Printable(fileName));
  }
  if (code != kPaletteMarker) PcxError(3);
}

// The picture's size from the header's window and line length, refused where the player could
// not hold it or the lines could not hold the width.
void PcxPicture::TakeDimensions(const std::string& fileName) {
  const int32_t columns = HeaderU16(header, 8) - HeaderU16(header, 4) + 1;
  const int32_t rows = HeaderU16(header, 10) - HeaderU16(header, 6) + 1;
  const uint32_t bytesPerLine = static_cast<uint32_t>(header[65]) * HeaderU16(header, 66);
  const std::string sizeText = std::to_string(columns) + " x " + std::to_string(rows);
  if (columns <= 0 || rows <= 0) {
    common::Fail(exit_codes::kDataErr, "PCX file " + base::Printable(fileName) +
                                           " describes no picture: " + sizeText + " pixels");
  }
  // In 64 bits: a window of 65536 x 65536 would wrap a 32-bit product to 0.
  if (int64_t{columns} * rows > kMostPixels) {
    common::Fail(exit_codes::kDataErr, "PCX picture " + base::Printable(fileName) + " of " +
                                           sizeText + " pixels is larger than 65535 pixels");
  }
  if (bytesPerLine < static_cast<uint32_t>(columns)) {
    common::Fail(exit_codes::kDataErr, "PCX file " + base::Printable(fileName) + " has lines of " +
                                           std::to_string(bytesPerLine) +
                                           " bytes, shorter than its width of " +
                                           std::to_string(columns));
  }
  width = static_cast<uint16_t>(columns);
  height = static_cast<uint16_t>(rows);
  lineLength = bytesPerLine;
  pixelSize = static_cast<size_t>(height) * lineLength;
}

// The encoded body lies between the header and the palette marker. Makes a zeroed PcxPixels of
// the bytes the body can fill and a buffer for one piece of the body, and finds the body's start.
void PcxPicture::ReadBody(common::File& file, int64_t size, const std::string& fileName) {
  dataSize = static_cast<size_t>(size) - kFrameSize;
  const size_t mostDecoded = dataSize / 2 * kMostRun + dataSize % 2;
  const size_t lastPixelEnd = static_cast<size_t>(height - 1) * lineLength + width;
  heldSize = std::min({pixelSize, mostDecoded, lastPixelEnd});
  const auto whose = [&] { return "PCX picture " + base::Printable(fileName); };
  data = common::NewArrayOrFail<uint8_t>(std::min(dataSize, kPieceSize), exit_codes::kOsErr, whose);
  // Zeroed: a short body leaves 0. At least one byte, for the key colour of an empty body.
  const size_t held = std::max<size_t>(heldSize, 1);
  PcxPixels = common::NewArrayOrFail<uint8_t>(held, exit_codes::kOsErr, whose);
  std::memset(PcxPixels.get(), 0, held);
  if (!file.Seek(static_cast<int64_t>(kHeaderSize))) {
    common::Fail(exit_codes::kIoErr, "Cannot read PCX file " + base::Printable(fileName));
  }
}

// Piece by piece until the body ends or the picture is full: what lies beyond is never read.
void PcxPicture::Decode(common::File& file, const std::string& fileName) {
  PcxBodyDecoder decoder(PcxPixels.get(), heldSize);
  size_t left = dataSize;
  while (left > 0 && !decoder.Full()) {
    const size_t piece = std::min(left, kPieceSize);
    if (file.Read(data.get(), piece) != piece) {
      common::Fail(exit_codes::kIoErr, "Cannot read PCX file " + base::Printable(fileName));
    }
    decoder.Feed(data.get(), piece);
    left -= piece;
  }
  code = decoder.RunCount();
  keyColor = PcxPixels[0];
}

PcxPicture::~PcxPicture() {
  PcxPixels.reset();
}

}  // namespace imgconv
