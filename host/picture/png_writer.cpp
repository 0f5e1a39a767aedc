#include "host/picture/png_writer.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <new>
#include <vector>

#include "host/output.h"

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

// The encoded bytes go on the end of the vector that is the write's io pointer.
void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* bytes = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  bool appended = true;
  try {
    bytes->insert(bytes->end(), data, data + length);
  } catch (const std::bad_alloc&) {
    appended = false;
  }
  if (!appended) png_error(png, "out of memory");
}

// The bytes are flushed with the file that holds them.
void FlushNothing(png_structp) {}

// Everything that touches libpng lives here, apart from C++ objects, so the longjmp of an error
// skips no destructor.
bool Encode(std::vector<uint8_t>& bytes, int width, int height, const uint8_t* pixels, bool alpha,
            PngFailure& failure) {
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
  png_set_write_fn(png, &bytes, AppendBytes, FlushNothing);
  // Screens are flat colour: fast filtering and compression still shrink them well.
  png_set_compression_level(png, 6);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const size_t stride = static_cast<size_t>(width) * (alpha ? 4 : 3);
  for (int y = 0; y < height; ++y) {
    png_write_row(png, pixels + static_cast<size_t>(y) * stride);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool WritePicture(const std::string& path, int width, int height, const uint8_t* pixels, bool alpha,
                  std::string& error, bool exclusive) {
  std::vector<uint8_t> png;
  if (!EncodePng(width, height, pixels, alpha, png, error)) return false;
  Output out("cartoon", exclusive ? Output::Takes::kFreeName : Output::Takes::kFileNamed);
  if (out.Begin(path) && out.Write(png.data(), png.size()) && out.Commit()) return true;
  error = out.Reason();
  return false;
}

}  // namespace

bool EncodePng(int width, int height, const uint8_t* pixels, bool alpha, std::vector<uint8_t>& png,
               std::string& error) {
  if (width <= 0 || height <= 0) {
    error = "a picture needs a width and a height";
    return false;
  }
  png.clear();
  PngFailure failure;
  if (Encode(png, width, height, pixels, alpha, failure)) return true;
  error = failure.message;
  return false;
}

bool WritePng(const std::string& path, int width, int height, const uint8_t* rgb,
              std::string& error, bool exclusive) {
  return WritePicture(path, width, height, rgb, false, error, exclusive);
}

bool WritePngRgba(const std::string& path, int width, int height, const uint8_t* rgba,
                  std::string& error, bool exclusive) {
  return WritePicture(path, width, height, rgba, true, error, exclusive);
}

}  // namespace host::picture
