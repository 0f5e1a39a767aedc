/*
 * Turns rows of pixels into PNG bytes in memory and, for the two functions that take a path, hands
 * the finished bytes to Output. The four public functions differ only in the Layout they fill in;
 * all pass through EncodeLaidOut, which checks the sizes before Encode drives libpng. An error
 * inside libpng comes back to Encode by longjmp, with its text in a PngFailure, and leaves as
 * false with that text in error. Encoding is finished before an Output is made, so a picture that
 * cannot be encoded never touches the name it was meant for.
 */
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
  // Armed by the setjmp in Encode, so it may be jumped to only while that call of Encode is still
  // running.
  std::jmp_buf jump;
  char message[200] = {};
};

// libpng does not expect its error handler to return, so this one leaves by longjmp. The text is
// copied first, cut to 199 characters if longer, because the message may not outlive the jump.
void OnPngError(png_structp png, png_const_charp message) {
  auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
  std::snprintf(failure->message, sizeof failure->message, "%s", message);
  std::longjmp(failure->jump, 1);
}

// Warnings are dropped: without a handler of its own libpng would print them to stderr.
void OnPngWarning(png_structp, png_const_charp) {}

// The encoded bytes go on the end of the vector that is the write's io pointer.
void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
  // No exception may pass through libpng's C frames, so a failed insert becomes a flag. png_error
  // is called only after the catch block has ended, since a longjmp out of the handler would skip
  // the end of the exception's handling.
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
// What a picture's pixels are: 3 or 4 bytes of colour, or 1 byte of index into a palette.
struct Layout {
  bool alpha = false;
  const std::vector<uint8_t>* palette = nullptr;  // indexed when set
  const std::vector<uint8_t>* paletteAlpha = nullptr;
};

// Returns true with the whole file in bytes. On false, bytes may hold the part written before the
// error.
bool Encode(std::vector<uint8_t>& bytes, int width, int height, const uint8_t* pixels,
            const Layout& layout, PngFailure& failure) {
  const bool alpha = layout.alpha;
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, OnPngError, OnPngWarning);
  if (png == nullptr) {
    std::snprintf(failure.message, sizeof failure.message, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  // The order of the test matters: setjmp runs only once info exists. A later libpng error lands
  // here a second time with a value other than 0; png and info were set before setjmp and not
  // changed since, so they can still be destroyed. OnPngError has filled in the message by then,
  // so only the null info needs one.
  if (info == nullptr || setjmp(failure.jump) != 0) {
    if (info == nullptr) std::snprintf(failure.message, sizeof failure.message, "out of memory");
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &bytes, AppendBytes, FlushNothing);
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
    // At most 256, the size of the two arrays here, because EncodeLaidOut has turned larger
    // palettes away.
    const int count = static_cast<int>(layout.palette->size() / 3);
    for (int i = 0; i < count; ++i) {
      colors[i] = {(*layout.palette)[i * 3], (*layout.palette)[i * 3 + 1],
                   (*layout.palette)[i * 3 + 2]};
    }
    png_set_PLTE(png, info, colors, count);
    // tRNS holds the alphas up to the last colour that is not opaque.
    int seeThrough = 0;
    // Alphas beyond the last colour are ignored. Alphas of 0, 255, 128, 255 give seeThrough 3, so
    // 0, 255, 128 are written and the last colour is opaque by default; an empty or wholly opaque
    // list writes no tRNS.
    const int alphaCount = static_cast<int>(layout.paletteAlpha->size());
    for (int i = 0; i < alphaCount && i < count; ++i) {
      alphas[i] = (*layout.paletteAlpha)[i];
      if (alphas[i] != 255) seeThrough = i + 1;
    }
    if (seeThrough > 0) png_set_tRNS(png, info, alphas, seeThrough, nullptr);
  }
  png_write_info(png, info);
  // Rows follow each other without padding: a width of 5 takes 5 bytes a row indexed, 20 with
  // alpha and 15 without.
  const size_t stride = static_cast<size_t>(width) * (indexed ? 1 : alpha ? 4 : 3);
  for (int y = 0; y < height; ++y) {
    png_write_row(png, pixels + static_cast<size_t>(y) * stride);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool EncodeLaidOut(int width, int height, const uint8_t* pixels, const Layout& layout,
                   std::vector<uint8_t>& png, std::string& error) {
  if (width <= 0 || height <= 0) {
    error = "a picture needs a width and a height";
    return false;
  }
  if (layout.palette != nullptr && (layout.palette->empty() || layout.palette->size() > 256 * 3 ||
                                    layout.palette->size() % 3 != 0)) {
    error = "a palette holds 1 to 256 colours";
    return false;
  }
  // AppendBytes adds at the end, so whatever the caller's vector held has to go first.
  png.clear();
  PngFailure failure;
  if (Encode(png, width, height, pixels, layout, failure)) return true;
  error = failure.message;
  return false;
}

bool WritePicture(const std::string& path, int width, int height, const uint8_t* pixels,
                  const Layout& layout, std::string& error, bool exclusive) {
  std::vector<uint8_t> png;
  if (!EncodeLaidOut(width, height, pixels, layout, png, error)) return false;
  Output out("cartoon", exclusive ? Output::Takes::kFreeName : Output::Takes::kFileNamed);
  if (out.Begin(path) && out.Write(png.data(), png.size()) && out.Commit()) return true;
  error = out.Reason();
  return false;
}

}  // namespace

bool EncodePng(int width, int height, const uint8_t* pixels, bool alpha, std::vector<uint8_t>& png,
               std::string& error) {
  return EncodeLaidOut(width, height, pixels, Layout{.alpha = alpha}, png, error);
}

bool EncodePngIndexed(int width, int height, const uint8_t* indices,
                      const std::vector<uint8_t>& palette, const std::vector<uint8_t>& alpha,
                      std::vector<uint8_t>& png, std::string& error) {
  return EncodeLaidOut(width, height, indices, Layout{.palette = &palette, .paletteAlpha = &alpha},
                       png, error);
}

bool WritePng(const std::string& path, int width, int height, const uint8_t* rgb,
              std::string& error, bool exclusive) {
  return WritePicture(path, width, height, rgb, Layout{}, error, exclusive);
}

bool WritePngRgba(const std::string& path, int width, int height, const uint8_t* rgba,
                  std::string& error, bool exclusive) {
  return WritePicture(path, width, height, rgba, Layout{.alpha = true}, error, exclusive);
}

}  // namespace host::picture
