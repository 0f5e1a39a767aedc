#include "host/picture/png_writer.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace host::picture {

namespace {

// libpng reports errors by longjmp; the message is kept for the caller.
struct PngFailure {
  std::jmp_buf jump;
  char message[200] = {};
};

void OnPngError(png_structp png, png_const_charp message) {
  auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
  std::snprintf(failure->message, sizeof failure->message, "%s", message);
  std::longjmp(failure->jump, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// Everything that touches libpng lives here, apart from C++ objects, so the longjmp of an error
// skips no destructor.
// What a picture's pixels are: 3 or 4 bytes of colour, or 1 byte of index into a palette.
struct Layout {
  bool alpha = false;
  const std::vector<uint8_t>* palette = nullptr;  // indexed when set
  const std::vector<uint8_t>* paletteAlpha = nullptr;
};

bool Encode(std::FILE* file, int width, int height, const uint8_t* pixels, const Layout& layout,
            PngFailure& failure) {
  const bool alpha = layout.alpha;
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, OnPngError, OnPngWarning);
  if (png == nullptr) {
    std::snprintf(failure.message, sizeof failure.message, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(failure.jump) != 0) {
    if (info == nullptr) std::snprintf(failure.message, sizeof failure.message, "out of memory");
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  // Screens are flat colour: fast filtering and compression still shrink them well.
  png_set_compression_level(png, 6);
  const bool indexed = layout.palette != nullptr;
  const int colorType =
      indexed ? PNG_COLOR_TYPE_PALETTE : (alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color colors[256];
  png_byte alphas[256];
  if (indexed) {
    const int count = static_cast<int>(layout.palette->size() / 3);
    for (int i = 0; i < count; ++i) {
      colors[i] = {(*layout.palette)[i * 3], (*layout.palette)[i * 3 + 1],
                   (*layout.palette)[i * 3 + 2]};
    }
    png_set_PLTE(png, info, colors, count);
    // tRNS holds the alphas up to the last colour that is not opaque.
    int seeThrough = 0;
    const int alphaCount = static_cast<int>(layout.paletteAlpha->size());
    for (int i = 0; i < alphaCount && i < count; ++i) {
      alphas[i] = (*layout.paletteAlpha)[i];
      if (alphas[i] != 255) seeThrough = i + 1;
    }
    if (seeThrough > 0) png_set_tRNS(png, info, alphas, seeThrough, nullptr);
  }
  png_write_info(png, info);
  const size_t stride = static_cast<size_t>(width) * (indexed ? 1 : alpha ? 4 : 3);
  for (int y = 0; y < height; ++y) {
    png_write_row(png, pixels + static_cast<size_t>(y) * stride);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool WritePicture(const std::string& path, int width, int height, const uint8_t* pixels,
                  const Layout& layout, std::string& error, bool exclusive) {
  if (width <= 0 || height <= 0) {
    error = "a picture needs a width and a height";
    return false;
  }
  if (layout.palette != nullptr && (layout.palette->empty() || layout.palette->size() > 256 * 3 ||
                                    layout.palette->size() % 3 != 0)) {
    error = "a palette holds 1 to 256 colours";
    return false;
  }
  // Only a file made here is removed after a failure: never a device or a file that was there.
  std::error_code ignored;
  const bool existed = std::filesystem::symlink_status(path, ignored).type() !=
                       std::filesystem::file_type::not_found;
  std::FILE* file = std::fopen(path.c_str(), exclusive ? "wbx" : "wb");
  if (file == nullptr) {
    error = std::strerror(errno);
    return false;
  }
  PngFailure failure;
  bool written = Encode(file, width, height, pixels, layout, failure);
  if (!written) error = failure.message;
  if (std::fflush(file) != 0 && written) {
    error = std::strerror(errno);
    written = false;
  }
  if (std::fclose(file) != 0 && written) {
    error = std::strerror(errno);
    written = false;
  }
  if (!written && !existed) std::remove(path.c_str());
  return written;
}

}  // namespace

bool WritePng(const std::string& path, int width, int height, const uint8_t* rgb,
              std::string& error, bool exclusive) {
  return WritePicture(path, width, height, rgb, Layout{}, error, exclusive);
}

bool WritePngRgba(const std::string& path, int width, int height, const uint8_t* rgba,
                  std::string& error, bool exclusive) {
  return WritePicture(path, width, height, rgba, Layout{.alpha = true}, error, exclusive);
}

bool WritePngIndexed(const std::string& path, int width, int height, const uint8_t* indices,
                     const std::vector<uint8_t>& palette, const std::vector<uint8_t>& alpha,
                     std::string& error, bool exclusive) {
  return WritePicture(path, width, height, indices,
                      Layout{.palette = &palette, .paletteAlpha = &alpha}, error, exclusive);
}

}  // namespace host::picture
