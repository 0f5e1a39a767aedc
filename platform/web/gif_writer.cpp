// A GIF writer with giflib's interface (giflib/gif_lib.h) for the web builds: the header, the
// colour tables, extensions and each image's pixels in variable-length LZW codes, as GIF89a
// lays them out.
#include <cstring>
#include <new>
#include <vector>

#include "platform/web/giflib/gif_lib.h"

namespace {

// Strings get the codes 258 to 4095, so 3838 fit before the table has to be cleared.
constexpr int kMaxCodes = 4096;  // GIF's codes are at most 12 bits wide
constexpr int kHashSize = 8191;  // a prime above kMaxCodes, for short probes

// The state of one file being written: its output and the image whose pixels are coming.
struct Writer {
  // Gets each run of bytes together with the GifFileType, so it can reach the caller's UserData;
  // it must return the count it was given.
  OutputFunc write = nullptr;
  bool gif89 = false;
  bool hasScreen = false;
  bool inImage = false;
  // Pixels the current image still expects; EGifPutLine ends the code stream when this reaches 0.
  long pixelsLeft = 0;

  // LZW: the string being matched, the codes given out so far and the code width.
  int minCodeSize = 8;
  // The clear code and the end code (257) follow the 256 byte values, so the first string gets
  // 258.
  int clearCode = 256;
  int nextCode = 258;
  int codeSize = 9;
  // The code of the string matched so far, or -1 before an image's first pixel. Below 256 it
  // stands for a single pixel.
  int prefix = -1;
  // The added 1 keeps every key above 0, so that 0 can mark an empty slot even for prefix 0 and
  // byte 0.
  std::vector<uint32_t> keys = std::vector<uint32_t>(kHashSize);  // (prefix << 8 | byte) + 1
  std::vector<uint16_t> codes = std::vector<uint16_t>(kHashSize);

  // Bits not yet a whole byte, and bytes not yet a whole sub-block of at most 255.
  uint32_t bits = 0;
  int bitCount = 0;
  std::vector<GifByteType> block;
};

Writer& State(GifFileType* gif) {
  return *static_cast<Writer*>(gif->Private);
}

bool Put(GifFileType* gif, const GifByteType* bytes, int count) {
  if (count == 0) return true;
  // A short count is a failure too: nothing retries the remaining bytes, and callers stop at the
  // first false.
  if (State(gif).write(gif, bytes, count) != count) {
    gif->Error = E_GIF_ERR_WRITE_FAILED;
    return false;
  }
  return true;
}

bool PutByte(GifFileType* gif, int byte) {
  const auto b = static_cast<GifByteType>(byte);
  return Put(gif, &b, 1);
}

// GIF stores words low byte first: 320 (0x0140) goes out as 0x40, 0x01.
bool PutWord(GifFileType* gif, int word) {
  const GifByteType bytes[2] = {static_cast<GifByteType>(word & 0xFF),
                                static_cast<GifByteType>((word >> 8) & 0xFF)};
  return Put(gif, bytes, 2);
}

// The table size field: the table holds 2^(field + 1) colours.
int SizeField(const ColorMapObject& map) {
  // Five colours give field 2, a table of 8; 256 give 7, the most that the descriptor's three bits
  // hold.
  int field = 0;
  while ((2 << field) < map.ColorCount) ++field;
  return field;
}

bool PutColors(GifFileType* gif, const ColorMapObject& map) {
  const int count = 2 << SizeField(map);
  for (int i = 0; i < count; ++i) {
    // The table's length is a power of two, so the entries past the map's own are filled with
    // black: 5 colours are written as 8.
    const GifColorType c = i < map.ColorCount ? map.Colors[i] : GifColorType{0, 0, 0};
    const GifByteType rgb[3] = {c.Red, c.Green, c.Blue};
    if (!Put(gif, rgb, 3)) return false;
  }
  return true;
}

bool FlushBlock(GifFileType* gif) {
  Writer& w = State(gif);
  // An empty block must not be written: its length byte of 0 would end the image data early.
  if (w.block.empty()) return true;
  const bool ok = PutByte(gif, static_cast<int>(w.block.size())) &&
                  Put(gif, w.block.data(), static_cast<int>(w.block.size()));
  w.block.clear();
  return ok;
}

bool PutCode(GifFileType* gif, int code) {
  Writer& w = State(gif);
  // Codes are packed from the low bit up. After the opening 256 in 9 bits, the byte 0x00 is out
  // and a single 1 bit waits; code 65 then makes 65 << 1 | 1, so 0x83 follows and two bits wait.
  // Fewer than 8 bits wait between calls, so a 12-bit code fits the 32 bits easily.
  w.bits |= static_cast<uint32_t>(code) << w.bitCount;
  w.bitCount += w.codeSize;
  while (w.bitCount >= 8) {
    w.block.push_back(static_cast<GifByteType>(w.bits & 0xFF));
    w.bits >>= 8;
    w.bitCount -= 8;
    // The length of a sub-block is a single byte, so 255 is as far as it can grow.
    if (w.block.size() == 255 && !FlushBlock(gif)) return false;
  }
  return true;
}

void ResetTable(Writer& w) {
  // Clearing the keys is enough: a slot of codes is read only when its key matches.
  std::fill(w.keys.begin(), w.keys.end(), 0u);
  w.nextCode = w.clearCode + 2;
  w.codeSize = w.minCodeSize + 1;
}

// Ends the image's code stream: the last string, the end code, the last bits and the empty
// sub-block that closes the data.
bool EndImage(GifFileType* gif) {
  Writer& w = State(gif);
  // Cleared before the writes, so no more pixels are taken even if one of them fails.
  w.inImage = false;
  if (w.prefix >= 0 && !PutCode(gif, w.prefix)) return false;
  if (!PutCode(gif, w.clearCode + 1)) return false;
  // The last byte is padded with zero bits at its high end.
  if (w.bitCount > 0) {
    w.block.push_back(static_cast<GifByteType>(w.bits & 0xFF));
    w.bits = 0;
    w.bitCount = 0;
  }
  return FlushBlock(gif) && PutByte(gif, 0);
}

}  // namespace

// Writes nothing yet. The caller owns the result and hands it to EGifCloseFile, which frees both
// objects.
GifFileType* EGifOpen(void* userData, OutputFunc writeFunc, int* error) {
  auto* gif = new (std::nothrow) GifFileType{};
  auto* writer = new (std::nothrow) Writer;
  if (gif == nullptr || writer == nullptr) {
    delete gif;
    delete writer;
    if (error != nullptr) *error = E_GIF_ERR_NOT_ENOUGH_MEM;
    return nullptr;
  }
  writer->write = writeFunc;
  gif->UserData = userData;
  gif->Private = writer;
  if (error != nullptr) *error = 0;
  return gif;
}

void EGifSetGifVersion(GifFileType* gif, bool gif89) {
  // The signature is written by EGifPutScreenDesc, so a later call no longer changes the file.
  State(gif).gif89 = gif89;
}

int EGifPutScreenDesc(GifFileType* gif, int width, int height, int colorRes, int backgroundColor,
                      const ColorMapObject* colorMap) {
  Writer& w = State(gif);
  if (w.hasScreen) {
    gif->Error = E_GIF_ERR_HAS_SCRN_DSCR;
    return GIF_ERROR;
  }
  // Set before anything is written, so a second call is refused even after a failed write.
  w.hasScreen = true;
  gif->SWidth = width;
  gif->SHeight = height;
  const char* version = w.gif89 ? "GIF89a" : "GIF87a";
  // Bits 4 to 6 hold the colour resolution less one. With colorRes 8 and a map of 256 colours the
  // byte is 0x70 | 0x80 | 7 = 0xF7.
  int packed = ((colorRes - 1) & 7) << 4;
  if (colorMap != nullptr) packed |= 0x80 | SizeField(*colorMap);
  const bool ok = Put(gif, reinterpret_cast<const GifByteType*>(version), 6) &&
                  PutWord(gif, width) && PutWord(gif, height) && PutByte(gif, packed) &&
                  PutByte(gif, backgroundColor) && PutByte(gif, 0) &&
                  (colorMap == nullptr || PutColors(gif, *colorMap));
  return ok ? GIF_OK : GIF_ERROR;
}

int EGifPutImageDesc(GifFileType* gif, int left, int top, int width, int height, bool interlace,
                     const ColorMapObject* colorMap) {
  Writer& w = State(gif);
  if (!w.hasScreen) {
    gif->Error = E_GIF_ERR_NO_SCRN_DSCR;
    return GIF_ERROR;
  }
  if (colorMap != nullptr) {
    // The gif keeps its own copy of the latest local table, which is replaced here or freed by
    // EGifCloseFile. The file is written from the caller's map, not from this copy.
    if (gif->Image.ColorMap != nullptr) GifFreeMapObject(gif->Image.ColorMap);
    gif->Image.ColorMap = GifMakeMapObject(colorMap->ColorCount, colorMap->Colors);
  }
  gif->Image.Left = left;
  gif->Image.Top = top;
  gif->Image.Width = width;
  gif->Image.Height = height;
  gif->Image.Interlace = interlace;
  // This sets just the flag: pixels are coded in the order they arrive, so the caller must send
  // the lines of an interlaced image in interlaced order.
  int packed = interlace ? 0x40 : 0;
  if (colorMap != nullptr) packed |= 0x80 | SizeField(*colorMap);
  const bool ok = PutByte(gif, 0x2C) && PutWord(gif, left) && PutWord(gif, top) &&
                  PutWord(gif, width) && PutWord(gif, height) && PutByte(gif, packed) &&
                  (colorMap == nullptr || PutColors(gif, *colorMap)) && PutByte(gif, w.minCodeSize);
  if (!ok) return GIF_ERROR;
  w.inImage = true;
  w.pixelsLeft = static_cast<long>(width) * height;
  // Each image has a code stream of its own, so no string, bit or byte may carry over from the one
  // before.
  w.prefix = -1;
  w.bits = 0;
  w.bitCount = 0;
  w.block.clear();
  ResetTable(w);
  // A clear code first, as decoders expect.
  return PutCode(gif, w.clearCode) ? GIF_OK : GIF_ERROR;
}

// Codes pixels by LZW, taking any number up to what the image has left; the string being matched
// carries over between calls. Four pixels of value 7 show the path: the first becomes the prefix,
// the second sends 7 and names "7 7" 258, the third turns the prefix into 258, and the fourth
// sends 258 and starts again at 7. EndImage then sends that 7 and the end code.
int EGifPutLine(GifFileType* gif, GifByteType* line, int length) {
  Writer& w = State(gif);
  if (!w.inImage || length > w.pixelsLeft) {
    gif->Error = E_GIF_ERR_DATA_TOO_BIG;
    return GIF_ERROR;
  }
  for (int i = 0; i < length; ++i) {
    const GifByteType byte = line[i];
    if (w.prefix < 0) {
      w.prefix = byte;
      continue;
    }
    const uint32_t key = ((static_cast<uint32_t>(w.prefix) << 8) | byte) + 1;
    // Fewer than half the slots are ever filled, so the probe meets either the key or an empty
    // slot, which is where a new string goes.
    size_t slot = key % kHashSize;
    while (w.keys[slot] != 0 && w.keys[slot] != key) slot = (slot + 1) % kHashSize;
    if (w.keys[slot] == key) {
      w.prefix = w.codes[slot];
      continue;
    }
    if (!PutCode(gif, w.prefix)) return GIF_ERROR;
    // With 9-bit codes, giving out 512 widens the next code to 10 bits; the code just sent still
    // had 9.
    if (w.nextCode < kMaxCodes) {
      w.keys[slot] = key;
      w.codes[slot] = static_cast<uint16_t>(w.nextCode);
      // The decoder widens its codes once the table reaches the current width's limit.
      if (w.nextCode == (1 << w.codeSize) && w.codeSize < 12) ++w.codeSize;
      ++w.nextCode;
    } else {
      // A full table starts again, after this code.
      if (!PutCode(gif, w.clearCode)) return GIF_ERROR;
      // The reset comes after the clear code, which must still go out at the old width of 12 bits.
      ResetTable(w);
    }
    // The pixel that broke the match is not in the code sent, so it starts the next string.
    w.prefix = byte;
  }
  w.pixelsLeft -= length;
  if (w.pixelsLeft == 0 && !EndImage(gif)) return GIF_ERROR;
  return GIF_OK;
}

// For extensions with one data block. One with several calls the leader, each block and the
// trailer itself. These bytes bypass the image's sub-blocks, so they belong before an image
// descriptor or after the image's last pixel.
int EGifPutExtension(GifFileType* gif, int code, int length, const void* extension) {
  return EGifPutExtensionLeader(gif, code) == GIF_OK &&
                 EGifPutExtensionBlock(gif, length, extension) == GIF_OK &&
                 EGifPutExtensionTrailer(gif) == GIF_OK
             ? GIF_OK
             : GIF_ERROR;
}

int EGifPutExtensionLeader(GifFileType* gif, int code) {
  return PutByte(gif, 0x21) && PutByte(gif, code) ? GIF_OK : GIF_ERROR;
}

int EGifPutExtensionBlock(GifFileType* gif, int length, const void* extension) {
  // The length goes out as one byte, so a block holds 1 to 255 bytes; a 0 would read as the
  // trailer.
  return PutByte(gif, length) && Put(gif, static_cast<const GifByteType*>(extension), length)
             ? GIF_OK
             : GIF_ERROR;
}

int EGifPutExtensionTrailer(GifFileType* gif) {
  return PutByte(gif, 0) ? GIF_OK : GIF_ERROR;
}

// Fills the four bytes that the caller then passes on as a graphics control extension. Disposal 1,
// delay 10 and transparent colour 5 give 0x05, 0x0A, 0x00, 0x05. With NO_TRANSPARENT_COLOR the
// flag bit is 0 and the last byte, 0xFF, has no meaning.
size_t EGifGCBToExtension(const GraphicsControlBlock* control, GifByteType* extension) {
  extension[0] = static_cast<GifByteType>(((control->DisposalMode & 7) << 2) |
                                          (control->UserInputFlag ? 2 : 0) |
                                          (control->TransparentColor != NO_TRANSPARENT_COLOR));
  extension[1] = static_cast<GifByteType>(control->DelayTime & 0xFF);
  extension[2] = static_cast<GifByteType>((control->DelayTime >> 8) & 0xFF);
  extension[3] = static_cast<GifByteType>(control->TransparentColor & 0xFF);
  return 4;
}

int EGifCloseFile(GifFileType* gif, int* error) {
  if (gif == nullptr) return GIF_ERROR;
  const bool ok = PutByte(gif, 0x3B);
  // The error is copied out before gif is deleted; the memory is freed whether or not the trailer
  // was written.
  if (error != nullptr) *error = ok ? 0 : gif->Error;
  if (gif->Image.ColorMap != nullptr) GifFreeMapObject(gif->Image.ColorMap);
  delete &State(gif);
  delete gif;
  return ok ? GIF_OK : GIF_ERROR;
}

ColorMapObject* GifMakeMapObject(int colorCount, const GifColorType* colors) {
  auto* map = new (std::nothrow) ColorMapObject{};
  if (map == nullptr) return nullptr;
  map->ColorCount = colorCount;
  map->BitsPerPixel = 8;
  // The trailing () zeroes the entries, so a map made without colours is all black.
  map->Colors = new (std::nothrow) GifColorType[static_cast<size_t>(colorCount)]();
  if (map->Colors == nullptr) {
    delete map;
    return nullptr;
  }
  if (colors != nullptr) std::memcpy(map->Colors, colors, sizeof(GifColorType) * colorCount);
  return map;
}

void GifFreeMapObject(ColorMapObject* map) {
  if (map == nullptr) return;
  delete[] map->Colors;
  delete map;
}

// The strings are constants and need no freeing. Codes not listed, 0 among them, give null, which
// callers must check before printing.
const char* GifErrorString(int error) {
  switch (error) {
    case E_GIF_ERR_WRITE_FAILED:
      return "Failed to write to given file";
    case E_GIF_ERR_HAS_SCRN_DSCR:
      return "Screen descriptor has already been set";
    case E_GIF_ERR_NO_SCRN_DSCR:
      return "No screen descriptor detected";
    case E_GIF_ERR_DATA_TOO_BIG:
      return "Number of pixels bigger than width * height";
    case E_GIF_ERR_NOT_ENOUGH_MEM:
      return "Failed to allocate required memory";
    default:
      return nullptr;
  }
}
