/*
 * Decodes PNG files through libpng's simplified interface and GIF files through giflib into packed
 * rows of pixels. ReadGif draws the images one after another on a single running screen, so a
 * frame's screen and hash include what earlier frames left there. The loop count is searched for
 * both in each image's extensions and in the trailing ones.
 */
#include "testsupport/picture_reader.h"

#include <gif_lib.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <fstream>

#include "host/picture/gif_frames.h"

namespace testsupport {

namespace {

// The NETSCAPE2.0 application extension: its first sub-block holds 1 and the 16-bit loop count.
void FindLoopCount(const ExtensionBlock* blocks, int count, int& loopCount) {
  // The last block is never tested as a header, since its data would have to follow it; a count of
  // 0 leaves blocks untouched.
  for (int e = 0; e + 1 < count; ++e) {
    if (blocks[e].Function == APPLICATION_EXT_FUNC_CODE && blocks[e].ByteCount == 11 &&
        std::memcmp(blocks[e].Bytes, "NETSCAPE2.0", 11) == 0) {
      const ExtensionBlock& data = blocks[e + 1];
      if (data.ByteCount >= 3 && data.Bytes[0] == 1)
        loopCount = data.Bytes[1] | (data.Bytes[2] << 8);
    }
  }
}

}  // namespace

uint32_t RgbPicture::At(int x, int y) const {
  // The point must lie inside the picture. In one 320 wide, (2, 1) is pixel 322 and starts at byte
  // 966.
  const uint8_t* p =
      rgb.data() +
      (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
  return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
}

bool ReadPng(const std::string& path, RgbPicture& picture) {
  png_image image;
  // libpng wants the structure zeroed and its version set before the read begins.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  // The size depends on the format, so the format is set first: RGB takes 3 bytes a pixel.
  picture.rgb.resize(PNG_IMAGE_SIZE(image));
  const bool ok = png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

bool ReadPngRgba(const std::string& path, RgbaPicture& picture) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  // Asking for RGBA keeps the alpha that ReadPng's format leaves out.
  image.format = PNG_FORMAT_RGBA;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  picture.rgba.resize(PNG_IMAGE_SIZE(image));
  const bool ok = png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

bool ReadGif(const std::string& path, DecodedGif& gif, std::string& error, bool keepScreens) {
  {
    std::ifstream in(path, std::ios::binary);
    char version[6] = {};
    in.read(version, 6);
    // A file shorter than six bytes gives a shorter version. This is filled in even when giflib
    // then refuses the file.
    gif.version.assign(version, static_cast<size_t>(in.gcount()));
  }
  int code = 0;
  GifFileType* file = DGifOpenFileName(path.c_str(), &code);
  if (file == nullptr) {
    error = GifErrorString(code);
    return false;
  }
  if (DGifSlurp(file) != GIF_OK) {
    // The reason is copied before the close, which frees file.
    error = GifErrorString(file->Error);
    DGifCloseFile(file, &code);
    return false;
  }
  gif.width = file->SWidth;
  gif.height = file->SHeight;
  gif.frames.clear();
  gif.loopCount = -1;
  // Starts black and lives outside the loop, because an image may cover just part of the screen.
  RgbPicture screen{gif.width, gif.height,
                    std::vector<uint8_t>(static_cast<size_t>(gif.width * gif.height) * 3)};
  for (int i = 0; i < file->ImageCount; ++i) {
    const SavedImage& image = file->SavedImages[i];
    FindLoopCount(image.ExtensionBlocks, image.ExtensionBlockCount, gif.loopCount);
    GifFrame frame;
    // These defaults stand when an image has no graphics control block, as giflib then leaves
    // control alone.
    GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    DGifSavedExtensionToGCB(file, i, &control);
    frame.delay = control.DelayTime;
    frame.disposal = control.DisposalMode;
    frame.transparent = control.TransparentColor != NO_TRANSPARENT_COLOR;
    const GifImageDesc& desc = image.ImageDesc;
    frame.left = desc.Left;
    frame.top = desc.Top;
    frame.width = desc.Width;
    frame.height = desc.Height;
    host::picture::ComposeGifImage(*file, i, [&screen, &gif](int x, int y, const GifColorType& c) {
      uint8_t* p = screen.rgb.data() + (static_cast<size_t>(y * gif.width + x)) * 3;
      p[0] = c.Red;
      p[1] = c.Green;
      p[2] = c.Blue;
    });
    // Taken over the whole screen, so equal screens hash alike whatever rectangles drew them.
    uint64_t hash = 14695981039346656037u;  // FNV-1a
    for (uint8_t byte : screen.rgb) hash = (hash ^ byte) * 1099511628211u;
    frame.screenHash = hash;
    // A copy of a 320 x 200 screen takes 192000 bytes for each frame.
    if (keepScreens) frame.screen = screen;
    gif.frames.push_back(std::move(frame));
  }
  // A loop extension written before the first image is kept by giflib with that image; one
  // before the trailer lands among the file's trailing extensions.
  FindLoopCount(file->ExtensionBlocks, file->ExtensionBlockCount, gif.loopCount);
  DGifCloseFile(file, &code);
  return true;
}

}  // namespace testsupport
