// Reads PNG and GIF files back into plain pixels, so tests compare pictures by what a viewer
// shows, never by encoded bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct RgbPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // 3 bytes per pixel, rows top first
  // The pixel at (x, y) as 0xRRGGBB.
  uint32_t At(int x, int y) const;
};

// Decodes a PNG file to 8-bit RGB; false when it is not a readable PNG.
bool ReadPng(const std::string& path, RgbPicture& picture);

struct RgbaPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // 4 bytes per pixel, rows top first
};
// Decodes a PNG file to 8-bit RGBA (opaque where the file has no alpha); false when it is not a
// readable PNG.
bool ReadPngRgba(const std::string& path, RgbaPicture& picture);

struct GifFrame {
  int delay = 0;     // centiseconds
  int disposal = 0;  // the graphics control block's disposal mode
  bool transparent = false;
  int left = 0, top = 0, width = 0, height = 0;  // the rectangle the image covers
  RgbPicture screen;        // the whole logical screen after this frame, as a viewer shows it
  uint64_t screenHash = 0;  // a hash of that screen, kept even when the screen is not
};

struct DecodedGif {
  std::string version;  // "GIF87a" or "GIF89a"
  int width = 0;
  int height = 0;
  int loopCount = -1;  // of the NETSCAPE2.0 extension; -1 when there is none
  std::vector<GifFrame> frames;
};

// Decodes a whole GIF with giflib's DGifSlurp and composes its frames; false, with giflib's
// reason in error, when the file is not a complete GIF. Without keepScreens, a frame keeps only
// its screen's hash, for long recordings.
bool ReadGif(const std::string& path, DecodedGif& gif, std::string& error, bool keepScreens = true);

}  // namespace testsupport
