// Archives and pictures made byte by byte, independently of the project's own writers, so that a
// test of a reader never trusts the writer it shares code with.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

using Bytes = std::vector<unsigned char>;

void PutU16(Bytes& out, uint16_t v);
void PutU32(Bytes& out, uint32_t v);
uint16_t GetU16(const Bytes& in, size_t at);
uint32_t GetU32(const Bytes& in, size_t at);

// A QIM picture: 16-byte header, colorCount x 3 palette bytes, width x height pixels.
struct Qim {
  uint16_t width = 1;
  uint16_t height = 1;
  uint16_t delay = 0;
  uint8_t transparent = 0;
  std::vector<uint8_t> palette;  // colorCount x 3 bytes; colorCount = palette.size() / 3
  std::vector<uint8_t> pixels;   // width x height bytes
};
Bytes EncodeQim(const Qim& qim);
// A width x height picture of one colour with a 256-colour palette of grey ramps.
Qim SolidQim(uint16_t width, uint16_t height, uint8_t color, uint8_t transparent = 0,
             uint16_t delay = 0);
// A 256-colour palette whose colour i is (r, g, b) = f(i).
std::vector<uint8_t> GreyPalette();

// A QIM entry read field by field from its bytes, trusting none of them.
struct DecodedQim {
  std::string magic;
  uint16_t width = 0;
  uint16_t height = 0;
  uint16_t delay = 0;
  uint8_t transparent = 0;
  uint8_t keyColor = 0;
  uint16_t colorCount = 0;
  Bytes palette;  // empty when the entry is too short for its palette and pixels
  Bytes pixels;
  bool whole = false;  // the entry is exactly header, palette and pixels

  uint8_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};
DecodedQim DecodeQim(const Bytes& bytes);

// A PCX file field by field; the body is given encoded.
struct Pcx {
  uint8_t manufacturer = 10;
  uint8_t version = 5;
  uint8_t encoding = 1;
  uint8_t bitsPerPixel = 8;
  uint16_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  uint8_t planes = 1;
  uint16_t bytesPerLine = 1;
  Bytes body;
  uint8_t marker = 12;
  Bytes palette = Bytes(768, 0);
};
Bytes EncodePcx(const Pcx& pcx);
// A width x height picture encoded one line at a time, as common writers do: runs of equal
// bytes, and every byte of 192 or more as a run of one. Lines are padded to an even length.
Pcx PicturePcx(uint16_t width, uint16_t height, const Bytes& pixels);

struct ArchiveEntry {
  std::string name;  // stored as given, cut to 12 characters
  Bytes data;
};
// A QPK archive: "QPK>", count, total, then each entry header (name, mark 146, dataOffset 22,
// size) followed by its data.
Bytes EncodeArchive(const std::vector<ArchiveEntry>& entries);

struct ParsedEntry {
  std::string name;
  uint8_t mark = 0;
  int32_t dataOffset = 0;
  int32_t size = 0;
  Bytes data;
};
struct ParsedArchive {
  std::string magic;
  uint16_t count = 0;
  int32_t total = 0;
  std::vector<ParsedEntry> entries;
  bool wellFormed = false;  // every entry header and its data lie within the file
};
ParsedArchive ParseArchive(const Bytes& bytes);

}  // namespace testsupport
