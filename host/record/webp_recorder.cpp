// The show as an animated WebP through libwebp's animation encoder, lossless: every pixel as the
// DAC showed it. Frames are encoded as they come, each as the rectangle that changed; WebP's
// container counts the bytes of the whole file in its head, and libwebp assembles it only once
// the last frame is in, so the file is written as the show ends: into a new file made beside the
// target as the show starts and renamed over it (host::Output), or straight into a pipe or a
// device. The target's name shows nothing until then. Frame times are milliseconds, each rounded
// from the tick's true time so that rounding never adds up.
#include <webp/encode.h>
#include <webp/mux.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "base/timer.h"
#include "host/display.h"
#include "host/file.h"
#include "host/output.h"
#include "recorders.h"
#include "target.h"

namespace host::record {

namespace {

// The start of the given tick in milliseconds, rounded to nearest: ticks x 65536 / 1193182 s.
int MillisecondsAt(uint64_t ticks) {
  constexpr uint64_t kPerTick = uint64_t{timer::kTimerDivisor} * 1000;
  return static_cast<int>((ticks * kPerTick + timer::kTimerHz / 2) / timer::kTimerHz);
}

// WebP's frame durations are 24 bits of milliseconds, its timestamps here an int: a recording
// ends at 2^31 ms (24 days), beyond what a show is recorded for; later frames are dropped.
constexpr uint64_t kLastTick = uint64_t{0x7FFFFFFF} * timer::kTimerHz / (uint64_t{1000} << 16);

class WebpRecorder final : public FramesRecorder {
 public:
  WebpRecorder(const std::string& path, std::unique_ptr<Output> out, RecordingScale scale)
      : FramesRecorder(path), out_(std::move(out)), scale_(scale) {}

  ~WebpRecorder() override {
    Finish();
    if (encoder_ != nullptr) WebPAnimEncoderDelete(encoder_);
    WebPPictureFree(&picture_);
  }

  // False, with nothing recorded, when libwebp cannot start.
  bool Open(std::string& error) {
    if (Start(error)) return true;
    Disarm();
    return false;
  }

 private:
  bool Start(std::string& error) {
    const int width = kWidth * scale_.width, height = kHeight * scale_.height;
    WebPAnimEncoderOptions options;
    if (!WebPAnimEncoderOptionsInit(&options) || !WebPConfigInit(&config_) ||
        !WebPPictureInit(&picture_)) {
      error = "libwebp is not the version this program was built with";
      return false;
    }
    options.anim_params.loop_count = 0;  // for ever, as the GIF
    options.anim_params.bgcolor = 0xFF000000;
    // No key frames: a viewer plays the animation from its start, and each one costs a whole
    // picture.
    options.kmax = 0;
    options.kmin = 0;
    options.allow_mixed = 0;
    // Level 6 of 9: about a tenth smaller than the default's, at a few milliseconds a frame.
    if (!WebPConfigLosslessPreset(&config_, 6)) {
      error = "libwebp refuses its lossless settings";
      return false;
    }
    config_.exact = 1;
    picture_.use_argb = 1;
    picture_.width = width;
    picture_.height = height;
    encoder_ = WebPAnimEncoderNew(width, height, &options);
    if (encoder_ == nullptr || !WebPPictureAlloc(&picture_)) {
      error = "out of memory";
      return false;
    }
    return true;
  }

  void Encode(const Picture& picture, uint64_t start, uint64_t ticks) override {
    if (start >= kLastTick) return;
    uint32_t argb[256];
    for (size_t i = 0; i < 256; ++i) argb[i] = 0xFF000000u | picture.colors[i];
    const int width = scale_.width, height = scale_.height;
    const size_t stride = static_cast<size_t>(picture_.argb_stride);
    for (int y = 0; y < kHeight; ++y) {
      uint32_t* row = picture_.argb + stride * static_cast<size_t>(y * height);
      const uint8_t* pixels = picture.pixels.data() + y * kWidth;
      uint32_t* at = row;
      for (int x = 0; x < kWidth; ++x) {
        const uint32_t color = argb[pixels[x]];
        for (int i = 0; i < width; ++i) *at++ = color;
      }
      for (int copy = 1; copy < height; ++copy) {
        std::memcpy(row + stride * static_cast<size_t>(copy), row,
                    sizeof(uint32_t) * static_cast<size_t>(picture_.width));
      }
    }
    if (!WebPAnimEncoderAdd(encoder_, &picture_, MillisecondsAt(start), &config_)) {
      Fail(std::string("libwebp: ") + WebPAnimEncoderGetError(encoder_));
      return;
    }
    end_ = std::min(start + ticks, kLastTick);
  }

  void Complete() override {
    if (Failed()) return;
    WebPData data;
    WebPDataInit(&data);
    // The last frame's end, then the file.
    if (!WebPAnimEncoderAdd(encoder_, nullptr, MillisecondsAt(end_), nullptr) ||
        !WebPAnimEncoderAssemble(encoder_, &data)) {
      Fail(std::string("libwebp: ") + WebPAnimEncoderGetError(encoder_));
      WebPDataClear(&data);
      return;
    }
    Write(data.bytes, data.size);
    WebPDataClear(&data);
  }

  void Write(const uint8_t* bytes, size_t size) {
    if (!out_->Write(bytes, size)) {
      Fail(out_->Reason());
      out_->Abandon();
      return;
    }
    if (!out_->Commit()) Fail(out_->Reason());
  }

  const std::unique_ptr<Output> out_;  // the file made as the show starts, written at its end
  const RecordingScale scale_;
  WebPAnimEncoder* encoder_ = nullptr;
  WebPConfig config_{};
  WebPPicture picture_{};
  uint64_t end_ = 0;  // the tick the last frame encoded ends at
};

}  // namespace

std::unique_ptr<Recorder> StartWebpRecorder(const std::string& path,
                                            const std::vector<std::string>& readFiles,
                                            RecordingScale scale, std::string& error) {
  if (scale.width == 0) scale = {1, 1};
  // The recording takes the place of the file a link names (Output follows it), so that file is
  // the one held against the files the program reads, also when it is not there yet.
  std::string followed;
  if (!FollowLinks(path, followed)) {
    error = path + ": " + std::strerror(errno);
    return nullptr;
  }
  for (const std::string& read : readFiles) {
    if (NamesAReadFile(path, {read}) || NamesAReadFile(followed, {read})) {
      error = path + ": the program reads " + read;
      return nullptr;
    }
  }
  // Made now, so that a folder that takes no file is refused before the show; the target itself
  // is left as it is until the recording takes its place.
  auto out = std::make_unique<Output>("cartoon");
  if (!out->Begin(path)) {
    error = path + ": " + out->Reason();
    return nullptr;
  }
  auto recorder = std::make_unique<WebpRecorder>(path, std::move(out), scale);
  if (recorder->Open(error)) return recorder;
  return nullptr;
}

}  // namespace host::record
