/*
 * Reads a PNG file through libpng into a picture of either 8-bit palette indices or 8-bit red,
 * green, blue and alpha. ReadPng checks the signature, has ReadHeader set the transforms and the
 * row size, allocates the rows, then has ReadRows fill them before copying them out. The order
 * matters: the row size is known only once the transforms are applied. A libpng error jumps back
 * into whichever of the two helpers is running, and its message reaches the caller through the
 * shared PngFailure.
 */
#include "host/picture/png_reader.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace host::picture {

namespace {

// libpng reports errors by longjmp; the message is kept for the caller.
struct PngFailure {
  std::jmp_buf jump;
  char message[200] = {};
};

// Must not return, as libpng requires of an error handler. The text is copied first, cut to 199
// characters if longer, because the jump abandons libpng's frames.
void OnPngError(png_structp png, png_const_charp message) {
  auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
  std::snprintf(failure->message, sizeof failure->message, "%s", message);
  std::longjmp(failure->jump, 1);
}

// Warnings are dropped and reading goes on.
void OnPngWarning(png_structp, png_const_charp) {}

// A picture's size as read, and where its rows go: filled by Decode, which touches no C++ object
// that a longjmp could leave half made.
struct Rows {
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int colorType = 0;
  int bitDepth = 0;
  png_color palette[256] = {};
  int paletteCount = 0;
  png_byte alpha[256] = {};
  int alphaCount = 0;
  bool colorKey = false;  // grey or RGB with a tRNS colour
  size_t rowBytes = 0;
};

// The most pixels read: far beyond any picture of the show (65535), small enough to be held.
constexpr png_uint_32 kMostPixels = 1u << 26;

// Reads the header into rows and sets the transforms: indices of 8 bits for indexed pictures,
// red, green, blue and alpha of 16 bits for every other kind. Returns false on error.
bool ReadHeader(png_structp png, png_infop info, Rows& rows, PngFailure& failure) {
  if (setjmp(failure.jump) != 0) return false;
  png_read_info(png, info);
  png_get_IHDR(png, info, &rows.width, &rows.height, &rows.bitDepth, &rows.colorType, nullptr,
               nullptr, nullptr);
  // The product is taken in 64 bits: in 32 bits, 65536 x 65536 would wrap to 0 and pass the limit.
  if (rows.width == 0 || rows.height == 0 || uint64_t{rows.width} * rows.height > kMostPixels) {
    std::snprintf(failure.message, sizeof failure.message, "a picture of %u x %u pixels",
                  rows.width, rows.height);
    return false;
  }
  if (rows.colorType == PNG_COLOR_TYPE_PALETTE) {
    png_colorp colors = nullptr;
    if (png_get_PLTE(png, info, &colors, &rows.paletteCount) != 0) {
      std::memcpy(rows.palette, colors, sizeof(png_color) * static_cast<size_t>(rows.paletteCount));
    }
    png_bytep alphas = nullptr;
    if (png_get_tRNS(png, info, &alphas, &rows.alphaCount, nullptr) != 0 && alphas != nullptr) {
      std::memcpy(rows.alpha, alphas, static_cast<size_t>(rows.alphaCount));
    }
    // Indices of 1, 2 or 4 bits are spread to one per byte, so that a row is width bytes long.
    png_set_packing(png);
  } else {
    rows.colorKey = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    png_set_expand(png);
    png_set_expand_16(png);
    png_set_gray_to_rgb(png);
    // Every pixel must end up 8 bytes long. A tRNS colour already becomes an alpha channel through
    // png_set_expand, so the opaque filler is added only where neither source of alpha exists.
    if ((rows.colorType & PNG_COLOR_MASK_ALPHA) == 0 && !rows.colorKey) {
      png_set_add_alpha(png, 0xFFFF, PNG_FILLER_AFTER);
    }
  }
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  rows.rowBytes = png_get_rowbytes(png, info);
  return true;
}

bool ReadRows(png_structp png, png_bytepp rowPointers, PngFailure& failure) {
  if (setjmp(failure.jump) != 0) return false;
  png_read_image(png, rowPointers);
  // Reads the chunks after the pixels too, so a file cut short behind its last row also fails.
  png_read_end(png, nullptr);
  return true;
}

PngKind KindOf(int colorType) {
  switch (colorType) {
    case PNG_COLOR_TYPE_PALETTE:
      return PngKind::kIndexed;
    case PNG_COLOR_TYPE_GRAY:
      return PngKind::kGrey;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return PngKind::kGreyAlpha;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      return PngKind::kRgba;
    default:
      return PngKind::kRgb;
  }
}

// 16 bits to 8, rounded to the nearest.
uint8_t To8Bits(const png_byte* bigEndian) {
  // A sample of 0x8000 gives (32768 * 255 + 32767) / 65535 = 128. An 8-bit sample v, widened by
  // libpng to v * 257, comes back as exactly v.
  const uint32_t value = uint32_t{bigEndian[0]} << 8 | bigEndian[1];
  return static_cast<uint8_t>((value * 255 + 32767) / 65535);
}

}  // namespace

bool ReadPng(const std::string& path, PngPicture& picture, std::string& error) {
  picture = PngPicture{};
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = std::strerror(errno);
    return false;
  }
  png_byte signature[8] = {};
  if (std::fread(signature, 1, sizeof signature, file) != sizeof signature ||
      png_sig_cmp(signature, 0, sizeof signature) != 0) {
    std::fclose(file);
    error = "it is not a PNG picture";
    return false;
  }
  PngFailure failure;
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, &failure, OnPngError, OnPngWarning);
  png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    std::fclose(file);
    error = "out of memory";
    return false;
  }
  png_init_io(png, file);
  // The 8 signature bytes are already consumed from the file, so libpng must not look for them
  // again.
  png_set_sig_bytes(png, sizeof signature);
  Rows rows;
  std::vector<uint8_t> bytes;
  std::vector<png_bytep> rowPointers;
  // The vectors live here, outside the functions that call setjmp, so a jump skips no destructor.
  // A further libpng call that can fail needs a setjmp in its own live frame.
  bool read = ReadHeader(png, info, rows, failure);
  if (read) {
    bytes.resize(rows.rowBytes * rows.height);
    for (png_uint_32 y = 0; y < rows.height; ++y) rowPointers.push_back(&bytes[y * rows.rowBytes]);
    read = ReadRows(png, rowPointers.data(), failure);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  if (!read) {
    error = failure.message;
    return false;
  }

  picture.width = static_cast<int>(rows.width);
  picture.height = static_cast<int>(rows.height);
  // Kind and depth describe the file, not the converted pixels: a 1-bit grey picture stays kGrey
  // with depth 1, though its pixels go to rgba.
  picture.kind = KindOf(rows.colorType);
  picture.bitDepth = rows.bitDepth;
  const size_t pixels = size_t{rows.width} * rows.height;
  if (picture.kind == PngKind::kIndexed) {
    picture.indices.resize(pixels);
    for (png_uint_32 y = 0; y < rows.height; ++y) {
      std::memcpy(&picture.indices[y * rows.width], rowPointers[y], rows.width);
    }
    for (int i = 0; i < rows.paletteCount; ++i) {
      picture.palette.insert(picture.palette.end(),
                             {rows.palette[i].red, rows.palette[i].green, rows.palette[i].blue});
      // tRNS may be shorter than the palette; the entries past its end are opaque.
      picture.paletteAlpha.push_back(i < rows.alphaCount ? rows.alpha[i] : 255);
    }
    return true;
  }
  // Red, green, blue and alpha, 16 bits each, big-endian.
  picture.rgba.resize(pixels * 4);
  uint8_t* out = picture.rgba.data();
  for (png_uint_32 y = 0; y < rows.height; ++y) {
    const png_byte* in = rowPointers[y];
    for (png_uint_32 x = 0; x < rows.width; ++x, in += 8, out += 4) {
      for (int c = 0; c < 3; ++c) out[c] = To8Bits(in + 2 * c);
      const bool seeThrough = in[6] == 0 && in[7] == 0;
      // Only an alpha of exactly 0 stays 0. Values 1 to 128 would round to 0, so they are raised
      // to 1 and remain distinct from full transparency.
      out[3] = seeThrough ? 0 : std::max<uint8_t>(To8Bits(in + 6), 1);
    }
  }
  return true;
}

}  // namespace host::picture
