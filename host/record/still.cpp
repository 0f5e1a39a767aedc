// cartoon_still: one moment of a recorded show as a 4:3 PNG picture of 1600 x 1200, each pixel
// 5 x 6, as the window's screenshots are. The build makes the README's picture with it.
//
//   cartoon_still SHOW.gif SECONDS OUT.png
#include <gif_lib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/exit_codes.h"
#include "base/timer.h"
#include "base/vga.h"
#include "host/picture/gif_frames.h"
#include "host/picture/png_writer.h"
#include "host/picture/screen_pixels.h"

namespace {

int Fail(const std::string& message, int code) {
  std::fprintf(stderr, "%s\n", message.c_str());
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return Fail("Usage: cartoon_still SHOW.gif SECONDS OUT.png", exit_codes::kUsage);
  char* end = nullptr;
  const double seconds = std::strtod(argv[2], &end);
  // strtod leaves end at the start when it finds no number ("soon") and at the first character it
  // can't use otherwise ("5s"), so either is refused along with a negative time.
  if (end == argv[2] || *end != '\0' || seconds < 0) {
    return Fail(std::string("SECONDS must be a number of seconds, not ") + argv[2],
                exit_codes::kUsage);
  }
  int code = 0;
  GifFileType* gif = DGifOpenFileName(argv[1], &code);
  if (gif == nullptr)
    return Fail(std::string(argv[1]) + ": " + GifErrorString(code), exit_codes::kIoErr);
  if (DGifSlurp(gif) != GIF_OK || gif->SWidth <= 0 || gif->SHeight <= 0) {
    // The reason is read before DGifCloseFile, which frees gif.
    const std::string reason = GifErrorString(gif->Error);
    DGifCloseFile(gif, &code);
    return Fail(std::string(argv[1]) + ": " + reason, exit_codes::kDataErr);
  }
  // Compose the frames up to the one standing at the moment asked for.
  const int width = gif->SWidth, height = gif->SHeight;
  std::vector<uint32_t> screen(static_cast<size_t>(width) * static_cast<size_t>(height),
                               host::picture::Argb(0, 0, 0));
  // GIF delays count hundredths of a second, so the moment is brought to that unit, its fraction
  // dropped: 0.5 becomes 50.
  const long target = static_cast<long>(seconds * 100.0);
  long shownUntil = 0;
  // shownUntil is where the frames composed so far end, and so where frame i starts. With two
  // frames of 55, a target of 50 stops after the first, while 60 takes the second too. A moment
  // past the end leaves the last frame standing.
  for (int i = 0; i < gif->ImageCount && shownUntil <= target; ++i) {
    host::picture::ComposeGifImage(*gif, i, [&screen, width](int x, int y, const GifColorType& c) {
      screen[static_cast<size_t>(y * width + x)] = host::picture::Argb(c.Red, c.Green, c.Blue);
    });
    // An image without a graphics control block leaves these defaults: its delay is 0, so the next
    // image is composed over it at the same moment.
    GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    DGifSavedExtensionToGCB(gif, i, &control);
    shownUntil += control.DelayTime;
  }
  // gif is gone from here on; the checks below use the copies of its width and height.
  DGifCloseFile(gif, &code);
  if (width != vga::kScreenWidth || height != vga::kScreenHeight) {
    return Fail(std::string(argv[1]) + " is not a recording of 320 x 200", exit_codes::kDataErr);
  }
  std::vector<uint8_t> rgb;
  host::picture::StretchToShot(screen.data(), width, height, rgb);
  std::string error;
  if (!host::picture::WritePng(argv[3], host::picture::kShotWidth, host::picture::kShotHeight,
                               rgb.data(), error)) {
    return Fail(std::string(argv[3]) + ": " + error, exit_codes::kCantCreat);
  }
  return 0;
}
