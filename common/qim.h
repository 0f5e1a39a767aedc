// The QIM picture format that IMGCONV writes and the engine reads (little-endian): a 16-byte
// QimHeader, colorCount x 3 palette bytes (DAC values, 0 to 63), then width x height pixel bytes
// row by row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/little_endian.h"

namespace common {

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
constexpr size_t kQimHeaderSize = 16;

inline void EncodeQimHeader(const QimHeader& header, uint8_t* out) {
  std::memcpy(out, header.magic, 4);
  PutU16(out + 4, header.width);
  PutU16(out + 6, header.height);
  PutU16(out + 8, header.delay);
  out[10] = header.transparent;
  out[11] = header.keyColor;
  PutU16(out + 12, header.colorCount);
  PutU16(out + 14, header.reserved);
}

inline QimHeader DecodeQimHeader(const uint8_t* in) {
  QimHeader header;
  std::memcpy(header.magic, in, 4);
  header.width = GetU16(in + 4);
  header.height = GetU16(in + 6);
  header.delay = GetU16(in + 8);
  header.transparent = in[10];
  header.keyColor = in[11];
  header.colorCount = GetU16(in + 12);
  header.reserved = GetU16(in + 14);
  return header;
}

}  // namespace common
