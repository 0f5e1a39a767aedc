/*
 * Lays out QIM pictures, PCX files and QPK archives as bytes, and takes QIM and QPK bytes apart
 * again, with multi-byte numbers stored low byte first. The encoders write header fields as given
 * and do not compare them with the data, so a mismatched picture becomes a mismatched file. The
 * decoders measure the input before they read it and report damage through whole and wellFormed
 * instead of throwing. PicturePcx and SolidQim prepare structures that EncodePcx and EncodeQim
 * then turn into bytes.
 */
#include "testsupport/files.h"

#include <algorithm>

namespace testsupport {

// Low byte first: 0x1234 is appended as 34 12.
void PutU16(Bytes& out, uint16_t v) {
  out.push_back(static_cast<unsigned char>(v & 0xFF));
  out.push_back(static_cast<unsigned char>(v >> 8));
}

void PutU32(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>((v >> (8 * i)) & 0xFF));
}

// at() throws std::out_of_range when either byte lies past the end, so a bad offset never reads
// stray memory.
uint16_t GetU16(const Bytes& in, size_t at) {
  return static_cast<uint16_t>(in.at(at) | (in.at(at + 1) << 8));
}

uint32_t GetU32(const Bytes& in, size_t at) {
  // Each byte is widened before its shift: as a plain int, a byte of 128 or more shifted by 24
  // would run into the sign bit.
  return static_cast<uint32_t>(in.at(at)) | (static_cast<uint32_t>(in.at(at + 1)) << 8) |
         (static_cast<uint32_t>(in.at(at + 2)) << 16) |
         (static_cast<uint32_t>(in.at(at + 3)) << 24);
}

Bytes EncodeQim(const Qim& qim) {
  Bytes out = {'Q', 'I', 'M', '>'};
  PutU16(out, qim.width);
  PutU16(out, qim.height);
  PutU16(out, qim.delay);
  out.push_back(qim.transparent);
  // The key colour is the first pixel; an empty picture gets 0, as it has no pixels[0] to read.
  out.push_back(qim.pixels.empty() ? 0 : qim.pixels[0]);
  // Counts colours, not bytes: 768 bytes give 256. A size that is no multiple of 3 rounds down
  // while all its bytes are still written, so DecodeQim then finds the entry not whole.
  PutU16(out, static_cast<uint16_t>(qim.palette.size() / 3));
  // Fills the header to 16 bytes (4 + 3 x 2 + 2 + 2 + 2), where the palette begins.
  PutU16(out, 0);
  out.insert(out.end(), qim.palette.begin(), qim.palette.end());
  out.insert(out.end(), qim.pixels.begin(), qim.pixels.end());
  return out;
}

std::vector<uint8_t> GreyPalette() {
  std::vector<uint8_t> palette(768);
  // Components stay within the DAC's 0 to 63. Four neighbours share red and blue but differ in
  // green, so all 256 colours are distinct: colour 100 is (25, 60, 38).
  for (int i = 0; i < 256; ++i) {
    palette[3 * i] = static_cast<uint8_t>(i >> 2);
    palette[3 * i + 1] = static_cast<uint8_t>((i * 7) & 63);
    palette[3 * i + 2] = static_cast<uint8_t>(63 - (i >> 2));
  }
  return palette;
}

Qim SolidQim(uint16_t width, uint16_t height, uint8_t color, uint8_t transparent, uint16_t delay) {
  Qim qim;
  qim.width = width;
  qim.height = height;
  qim.delay = delay;
  qim.transparent = transparent;
  qim.palette = GreyPalette();
  // Widened first, because 65535 x 65535 does not fit an int.
  qim.pixels.assign(static_cast<size_t>(width) * height, color);
  return qim;
}

Bytes EncodePcx(const Pcx& pcx) {
  // The whole file at its size first, filled by copies: GCC 12 at -O3 warns falsely
  // (-Warray-bounds) on inserting at the end of a vector of 128 bytes.
  Bytes out(128 + pcx.body.size() + 1 + pcx.palette.size(), 0);
  out[0] = pcx.manufacturer;
  out[1] = pcx.version;
  out[2] = pcx.encoding;
  out[3] = pcx.bitsPerPixel;
  // The window takes bytes 4 to 11; header bytes not set here stay 0 from the fill above.
  const uint16_t window[] = {pcx.xMin, pcx.yMin, pcx.xMax, pcx.yMax};
  for (size_t i = 0; i < 4; ++i) {
    out[4 + 2 * i] = static_cast<uint8_t>(window[i]);
    out[5 + 2 * i] = static_cast<uint8_t>(window[i] >> 8);
  }
  out[65] = pcx.planes;
  out[66] = static_cast<uint8_t>(pcx.bytesPerLine);
  out[67] = static_cast<uint8_t>(pcx.bytesPerLine >> 8);
  const auto marker = std::copy(pcx.body.begin(), pcx.body.end(), out.begin() + 128);
  *marker = pcx.marker;
  std::copy(pcx.palette.begin(), pcx.palette.end(), marker + 1);
  return out;
}

// Needs a width and height of at least 1, and at least width x height pixels. The maxima are
// inclusive, so 320 wide gives xMax 319, while a size of 0 would wrap to 65535.
Pcx PicturePcx(uint16_t width, uint16_t height, const Bytes& pixels) {
  Pcx pcx;
  pcx.xMax = static_cast<uint16_t>(width - 1);
  pcx.yMax = static_cast<uint16_t>(height - 1);
  pcx.bytesPerLine = static_cast<uint16_t>(width + width % 2);
  for (size_t y = 0; y < height; ++y) {
    Bytes line(pixels.begin() + static_cast<long>(y * width),
               pixels.begin() + static_cast<long>((y + 1) * width));
    line.resize(pcx.bytesPerLine, 0);
    for (size_t x = 0; x < line.size();) {
      // A count byte has six bits for the length, so a run stops at 63 (192 + 63 = 255). It also
      // stops at the line's end, since each line is encoded by itself.
      size_t run = 1;
      while (x + run < line.size() && run < 63 && line[x + run] == line[x]) ++run;
      // Three bytes of 5 become 195, 5. A lone 200 must become 193, 200, or a reader would take it
      // for a count; a lone 5 is written bare.
      if (run > 1 || line[x] >= 192) {
        pcx.body.push_back(static_cast<uint8_t>(192 + run));
      }
      pcx.body.push_back(line[x]);
      x += run;
    }
  }
  for (size_t i = 0; i < 768; ++i) pcx.palette[i] = static_cast<uint8_t>(i * 7);
  return pcx;
}

Bytes EncodeArchive(const std::vector<ArchiveEntry>& entries) {
  Bytes out = {'Q', 'P', 'K', '>'};
  PutU16(out, static_cast<uint16_t>(entries.size()));
  PutU32(out, 0);  // total, set below
  for (const auto& entry : entries) {
    const std::string name = entry.name.substr(0, 12);
    // The length is stored beside a name field of fixed width, padded with zeros, so each entry
    // header takes 1 + 12 + 1 + 4 + 4 = 22 bytes.
    out.push_back(static_cast<unsigned char>(name.size()));
    for (size_t i = 0; i < 12; ++i)
      out.push_back(i < name.size() ? static_cast<unsigned char>(name[i]) : 0);
    out.push_back(146);
    PutU32(out, 22);
    PutU32(out, static_cast<uint32_t>(entry.data.size()));
    out.insert(out.end(), entry.data.begin(), entry.data.end());
  }
  const uint32_t total = static_cast<uint32_t>(out.size());
  // The total covers the whole file, header included, and is known only now; it overwrites the
  // four zeros after the magic and the count.
  for (int i = 0; i < 4; ++i) out[6 + i] = static_cast<unsigned char>((total >> (8 * i)) & 0xFF);
  return out;
}

ParsedArchive ParseArchive(const Bytes& bytes) {
  ParsedArchive archive;
  if (bytes.size() < 10) return archive;
  archive.magic.assign(bytes.begin(), bytes.begin() + 4);
  archive.count = GetU16(bytes, 4);
  archive.total = static_cast<int32_t>(GetU32(bytes, 6));
  // Entries are walked to the end of the bytes, not by count or total, which are handed back
  // unchecked for the caller to compare. A bare 10-byte header is well formed.
  size_t at = 10;
  archive.wellFormed = true;
  while (at < bytes.size()) {
    if (at + 22 > bytes.size()) {
      archive.wellFormed = false;
      break;
    }
    ParsedEntry entry;
    // A stored length above 12 is cut, so that the name cannot take in the mark and the fields
    // behind it.
    const size_t length = bytes[at] > 12 ? 12 : bytes[at];
    entry.name.assign(bytes.begin() + static_cast<long>(at) + 1,
                      bytes.begin() + static_cast<long>(at + 1 + length));
    entry.mark = bytes[at + 13];
    entry.dataOffset = static_cast<int32_t>(GetU32(bytes, at + 14));
    entry.size = static_cast<int32_t>(GetU32(bytes, at + 18));
    at += 22;
    // The sign is tested first, as a negative size cast to size_t would become huge. A broken
    // entry is dropped, but those read before it stay in the list.
    if (entry.size < 0 || at + static_cast<size_t>(entry.size) > bytes.size()) {
      archive.wellFormed = false;
      break;
    }
    entry.data.assign(bytes.begin() + static_cast<long>(at),
                      bytes.begin() + static_cast<long>(at + static_cast<size_t>(entry.size)));
    at += static_cast<size_t>(entry.size);
    archive.entries.push_back(std::move(entry));
  }
  return archive;
}

DecodedQim DecodeQim(const Bytes& bytes) {
  DecodedQim p;
  if (bytes.size() < 16) return p;
  p.magic.assign(bytes.begin(), bytes.begin() + 4);
  p.width = GetU16(bytes, 4);
  p.height = GetU16(bytes, 6);
  p.delay = GetU16(bytes, 8);
  p.transparent = bytes[10];
  p.keyColor = bytes[11];
  p.colorCount = GetU16(bytes, 12);
  const size_t paletteEnd = 16 + size_t{p.colorCount} * 3;
  const size_t end = paletteEnd + size_t{p.width} * p.height;
  p.whole = bytes.size() == end;
  // A short entry keeps its header fields but gets no palette or pixels. In a longer one the
  // surplus bytes end up in pixels, and whole is false.
  if (bytes.size() < end) return p;
  p.palette.assign(bytes.begin() + 16, bytes.begin() + static_cast<long>(paletteEnd));
  p.pixels.assign(bytes.begin() + static_cast<long>(paletteEnd), bytes.end());
  return p;
}

}  // namespace testsupport
