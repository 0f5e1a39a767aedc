// The quality of a video of the show against its GIF recording, for bench/run: at the middle of
// every tick the frame each shows, the GIF's scaled by nearest neighbours to the video's size,
// compared in RGB as a viewer sees them. Prints the PSNR of the whole (from the mean squared
// error of all ticks), the lowest of a tick, and the video's frame count:
//   video_quality VIDEO GIF TICKS  ->  psnr=49.1 lowest=44.0 frames=1840
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "testsupport/picture_reader.h"
#include "testsupport/video_reader.h"

namespace {

double SquaredError(const testsupport::RgbPicture& video, const testsupport::RgbPicture& gif) {
  const int scaleX = video.width / gif.width, scaleY = video.height / gif.height;
  double sum = 0;
  for (int y = 0; y < video.height; ++y) {
    const uint8_t* v = video.rgb.data() + static_cast<size_t>(y) * video.width * 3;
    const uint8_t* g = gif.rgb.data() + static_cast<size_t>(y / scaleY) * gif.width * 3;
    int64_t row = 0;
    for (int x = 0; x < video.width; ++x) {
      const uint8_t* p = g + (x / scaleX) * 3;
      for (int c = 0; c < 3; ++c) {
        const int d = v[x * 3 + c] - p[c];
        row += d * d;
      }
    }
    sum += static_cast<double>(row);
  }
  return sum / (3.0 * video.width * video.height);
}

double Psnr(double mse) {
  return mse <= 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: video_quality VIDEO GIF TICKS\n");
    return 2;
  }
  const int ticks = std::atoi(argv[3]);
  testsupport::DecodedGif gif;
  std::string error;
  if (!testsupport::ReadGif(argv[2], gif, error, true)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::vector<double> gifStarts;  // seconds
  double at = 0;
  for (const auto& frame : gif.frames) {
    gifStarts.push_back(at);
    at += frame.delay / 100.0;
  }
  testsupport::VideoReader video;
  if (!video.Open(argv[1], error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const double unit =
      static_cast<double>(video.info().timeBaseNum) / static_cast<double>(video.info().timeBaseDen);
  testsupport::VideoFrame shown, next;
  bool haveNext = video.Next(next);
  bool haveShown = false;
  int frames = haveNext ? 1 : 0;
  size_t gifAt = 0;
  double total = 0, lowest = std::numeric_limits<double>::max();
  double lastError = 0;
  bool changed = true;
  for (int tick = 0; tick < ticks; ++tick) {
    const double middle = (tick + 0.5) * 65536.0 / 1193182.0;
    while (haveNext && static_cast<double>(next.pts) * unit <= middle) {
      std::swap(shown, next);
      haveShown = true;
      changed = true;
      haveNext = video.Next(next);
      if (haveNext) ++frames;
    }
    while (gifAt + 1 < gifStarts.size() && gifStarts[gifAt + 1] <= middle) {
      ++gifAt;
      changed = true;
    }
    if (!haveShown) {
      std::fprintf(stderr, "the video shows nothing at %.3f s\n", middle);
      return 1;
    }
    if (changed) lastError = SquaredError(shown.picture, gif.frames[gifAt].screen);
    changed = false;
    total += lastError;
    lowest = std::min(lowest, Psnr(lastError));
  }
  while (haveNext) {
    haveNext = video.Next(next);
    if (haveNext) ++frames;
  }
  std::printf("psnr=%.2f lowest=%.2f frames=%d\n", Psnr(total / ticks), lowest, frames);
  return 0;
}
