// The PCX reader: 256-colour pictures (version 5, 8 bits per pixel, run-length encoded body,
// 256-colour palette at the end of the file), decoded into PcxPixels.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "common/file.h"

namespace imgconv {

// The decoded picture: `height` rows of `lineLength` bytes, top row first (the first heldSize of
// them are held, the rest are 0). It belongs to the unit,
// not to a PcxPicture: PcxPicture::Load allocates it, the QIM writer reads it and
// PcxPicture::Done (the destructor) frees it, so there is one picture at a time.
extern std::unique_ptr<uint8_t[]> PcxPixels;

class PcxPicture {
 public:
  static constexpr size_t kHeaderSize = 128;
  static constexpr size_t kPaletteSize = 256 * 3;
  // The header, the palette marker and the palette: the part of the file that is not body.
  static constexpr size_t kFrameSize = kHeaderSize + 1 + kPaletteSize;
  // The body is read this many bytes at a time (a full screen's body is about twice as long), so
  // that the memory a picture takes depends on the picture and never on the file's length.
  static constexpr size_t kPieceSize = 65536;

  // Reads fileName, checks it, reduces its palette to DAC values and decodes its body into
  // PcxPixels, reading the body only as far as the picture can hold. Does not return when the file
  // cannot be used: PcxError or common::Fail ends the program.
  static std::unique_ptr<PcxPicture> Load(const std::string& fileName, uint8_t transparent);
  ~PcxPicture();
  PcxPicture(const PcxPicture&) = delete;
  PcxPicture& operator=(const PcxPicture&) = delete;

  std::array<uint8_t, kHeaderSize> header{};
  std::array<uint8_t, kPaletteSize> palette{};  // red, green, blue of colours 0-255, 0-63 each
  std::unique_ptr<uint8_t[]> data;              // the piece of the encoded body being decoded
  uint16_t width = 0;                           // Xmax - Xmin + 1
  uint16_t height = 0;                          // Ymax - Ymin + 1
  // planes x bytes per line. 32 bits: a header may announce more than 65535 bytes per line.
  uint32_t lineLength = 0;
  uint8_t code = 0;  // the code byte last examined: the palette marker, then the run counter
  uint8_t transparent = 0;
  uint8_t keyColor = 0;   // the first decoded pixel
  uint8_t lastColor = 0;  // the highest palette index: 255
  // height x lineLength and file size - 897 (the body's length in the file, not all read). Not 16
  // bits: a full screen of colours >= 192 needs two body bytes per pixel, and padding can take a
  // picture's rows past 65535 bytes.
  size_t pixelSize = 0;
  size_t dataSize = 0;
  // The bytes of PcxPixels that are held: pixelSize, or fewer where the body could never fill
  // that much (a run of two bytes gives at most 63 pixels) or the rows' padding after the last
  // pixel is never read. The bytes beyond are 0, so a small file cannot claim gigabytes.
  size_t heldSize = 0;

 private:
  PcxPicture() = default;
  // The steps of Load, in its order.
  void ReadHeader(common::File& file);
  void ReadPalette(common::File& file, int64_t size, const std::string& fileName);
  void TakeDimensions(const std::string& fileName);
  void ReadBody(common::File& file, int64_t size, const std::string& fileName);
  void Decode(common::File& file, const std::string& fileName);
};

// PCX run-length decoding of a body fed in pieces, as one stream: runs may cross rows and
// pieces. Never writes past pixelSize bytes; a run byte with no value byte after it at the end of
// the body ends the decoding.
class PcxBodyDecoder {
 public:
  PcxBodyDecoder(uint8_t* pixels, size_t pixelSize) : out_(pixels), outEnd_(pixels + pixelSize) {}
  // Decodes the next dataSize bytes of the body, up to where the pixels are full.
  void Feed(const uint8_t* data, size_t dataSize);
  // All pixelSize bytes are written: the rest of the body is never looked at.
  bool Full() const { return out_ == outEnd_; }
  // The run counter last examined (0 when there was none).
  uint8_t RunCount() const;

 private:
  uint8_t* out_;
  uint8_t* outEnd_;
  uint8_t runByte_ = 0;    // the run byte last examined
  bool valueDue_ = false;  // a piece ended between a run byte and its value
};

// The same over a whole body in one piece. Returns the run counter last examined.
uint8_t DecodePcxBody(const uint8_t* data, size_t dataSize, uint8_t* pixels, size_t pixelSize);

// Writes the message of error 0 to 3 as one line and ends the program with that exit code.
[[noreturn]] void PcxError(uint8_t code);

}  // namespace imgconv
