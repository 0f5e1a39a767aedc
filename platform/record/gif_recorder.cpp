// The show as a looping GIF89a: one frame per run of identical ticks, each written as soon as it
// ends, holding only the rectangle that changed since the frame before.
#include <gif_lib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/display.h"
#include "platform/pc.h"

namespace pc {

namespace {

constexpr int kColors = 256;
constexpr size_t kColorBytes = kColors * 3;
// A GIF frame's delay is a 16-bit count of centiseconds.
constexpr uint64_t kMaxDelay = 65535;

// The end of the given number of ticks since the recording started, in centiseconds, rounded to
// nearest: ticks x 65536 / 1193182 seconds.
uint64_t CentisecondsAt(uint64_t ticks) {
  constexpr uint64_t kPerTick = uint64_t{kTimerDivisor} * 100;
  return (ticks * kPerTick + kTimerHz / 2) / kTimerHz;
}

struct Rect {
  int left = 0, top = 0, width = 0, height = 0;
};

// The smallest rectangle holding every pixel where a and b differ; width 0 when none does.
Rect ChangedRect(const uint8_t* a, const uint8_t* b) {
  constexpr size_t kRow = kScreenWidth;
  int top = 0;
  while (top < kScreenHeight && std::memcmp(a + top * kRow, b + top * kRow, kRow) == 0) ++top;
  if (top == kScreenHeight) return {};
  int bottom = kScreenHeight - 1;
  while (std::memcmp(a + bottom * kRow, b + bottom * kRow, kRow) == 0) --bottom;
  int left = kScreenWidth, right = -1;
  for (int y = top; y <= bottom; ++y) {
    const uint8_t* ra = a + y * kRow;
    const uint8_t* rb = b + y * kRow;
    int x = 0;
    while (x < left && ra[x] == rb[x]) ++x;
    left = x < left ? x : left;
    x = kScreenWidth - 1;
    while (x > right && ra[x] == rb[x]) --x;
    right = x > right ? x : right;
  }
  return {left, top, right - left + 1, bottom - top + 1};
}

class GifRecorder final : public Recorder {
 public:
  static std::unique_ptr<GifRecorder> Create(const std::string& path, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
      error = path + ": " + std::strerror(errno);
      return nullptr;
    }
    std::unique_ptr<GifRecorder> recorder(new GifRecorder(path, file));
    int code = 0;
    recorder->gif_ = EGifOpen(recorder.get(), Write, &code);
    recorder->colorMap_ = GifMakeMapObject(kColors, nullptr);
    if (recorder->gif_ == nullptr || recorder->colorMap_ == nullptr) {
      error = path + ": " + (code != 0 ? GifErrorString(code) : "out of memory");
      return nullptr;
    }
    EGifSetGifVersion(recorder->gif_, true);
    return recorder;
  }

  ~GifRecorder() override {
    Finish();
    if (colorMap_ != nullptr) GifFreeMapObject(colorMap_);
    if (file_ != nullptr) std::fclose(file_);
  }

  void AddFrame(const uint8_t* graphics, const uint8_t* dac, uint32_t ticks) override {
    if (finished_ || failed_) return;
    uint8_t colors[kColorBytes];
    for (size_t i = 0; i < kColorBytes; ++i) colors[i] = DacTo8Bit(dac[i] & 63);
    if (hasPending_ && std::memcmp(colors, pendingColors_, kColorBytes) == 0 &&
        std::memcmp(graphics, pending_.data(), kGraphicsMemorySize) == 0) {
      ticks_ += ticks;
      return;
    }
    // A frame that stood for no time was never seen: the new one takes its place.
    if (hasPending_ && pendingStart_ != ticks_) WritePending();
    std::memcpy(pending_.data(), graphics, kGraphicsMemorySize);
    std::memcpy(pendingColors_, colors, kColorBytes);
    hasPending_ = true;
    pendingStart_ = ticks_;
    ticks_ += ticks;
  }

  void Finish() override {
    if (finished_) return;
    finished_ = true;
    if (!failed_) {
      if (hasPending_ && (pendingStart_ != ticks_ || !hasShown_)) WritePending();
      // A run that never reached mode 13h leaves a black screen: decoders refuse a GIF
      // without an image.
      if (!failed_ && !started_) {
        std::memset(pending_.data(), 0, kGraphicsMemorySize);
        std::memset(pendingColors_, 0, kColorBytes);
        WritePending();
      }
    }
    int code = 0;
    if (gif_ != nullptr && EGifCloseFile(gif_, &code) != GIF_OK && !failed_) Fail(code);
    gif_ = nullptr;
    std::FILE* file = file_;
    file_ = nullptr;
    if (file != nullptr && std::fclose(file) != 0 && !failed_) {
      writeErrno_ = errno;
      Fail(E_GIF_ERR_WRITE_FAILED);
    }
  }

 private:
  GifRecorder(std::string path, std::FILE* file)
      : path_(std::move(path)),
        file_(file),
        pending_(kGraphicsMemorySize),
        shown_(kGraphicsMemorySize) {}

  static int Write(GifFileType* gif, const GifByteType* bytes, int count) {
    auto* self = static_cast<GifRecorder*>(gif->UserData);
    const size_t written = std::fwrite(bytes, 1, static_cast<size_t>(count), self->file_);
    if (written != static_cast<size_t>(count)) self->writeErrno_ = errno;
    return static_cast<int>(written);
  }

  // One line on the error stream, once: the show goes on without its recording.
  void Fail(int code) {
    failed_ = true;
    const char* reason = writeErrno_ != 0 ? std::strerror(writeErrno_) : GifErrorString(code);
    std::fprintf(stderr, "Recording to %s failed: %s\n", path_.c_str(),
                 reason != nullptr ? reason : "unknown error");
  }

  bool Check(int result) {
    if (result != GIF_OK) Fail(gif_->Error);
    return result == GIF_OK;
  }

  // The screen descriptor with the first frame's colours as the global table, and the
  // NETSCAPE2.0 extension that loops the animation for ever.
  void WriteHeader() {
    started_ = true;
    std::memcpy(globalColors_, pendingColors_, kColorBytes);
    SetColorMap(globalColors_);
    static const uint8_t kLoopForever[3] = {1, 0, 0};
    static const char kNetscape[] = "NETSCAPE2.0";
    if (!Check(EGifPutScreenDesc(gif_, kScreenWidth, kScreenHeight, 8, 0, colorMap_)) ||
        !Check(EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE)) ||
        !Check(EGifPutExtensionBlock(gif_, 11, kNetscape)) ||
        !Check(EGifPutExtensionBlock(gif_, 3, kLoopForever)) ||
        !Check(EGifPutExtensionTrailer(gif_))) {
      return;
    }
  }

  void SetColorMap(const uint8_t* colors) {
    for (int i = 0; i < kColors; ++i) {
      colorMap_->Colors[i] = {colors[3 * i], colors[3 * i + 1], colors[3 * i + 2]};
    }
  }

  // Writes one image of the pending frame: the rectangle rect, shown for delay centiseconds.
  bool WriteImage(const Rect& rect, int delay, const ColorMapObject* local) {
    // giflib keeps a copy of the last local table and drops it unfreed when an image without
    // one follows: free it first.
    if (local == nullptr && gif_->Image.ColorMap != nullptr) {
      GifFreeMapObject(gif_->Image.ColorMap);
      gif_->Image.ColorMap = nullptr;
    }
    GraphicsControlBlock control{DISPOSE_DO_NOT, false, delay, NO_TRANSPARENT_COLOR};
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    if (!Check(EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, extension)) ||
        !Check(
            EGifPutImageDesc(gif_, rect.left, rect.top, rect.width, rect.height, false, local))) {
      return false;
    }
    uint8_t* first = pending_.data() + rect.top * kScreenWidth + rect.left;
    if (rect.width == kScreenWidth)
      return Check(EGifPutLine(gif_, first, kScreenWidth * rect.height));
    for (int y = 0; y < rect.height; ++y) {
      if (!Check(EGifPutLine(gif_, first + y * kScreenWidth, rect.width))) return false;
    }
    return true;
  }

  void WritePending() {
    if (!started_) WriteHeader();
    if (failed_) return;
    const bool sameColors =
        hasShown_ && std::memcmp(pendingColors_, shownColors_, kColorBytes) == 0;
    // New colours change every pixel on screen, so the whole frame is written with them.
    Rect rect{0, 0, kScreenWidth, kScreenHeight};
    if (sameColors) {
      rect = ChangedRect(pending_.data(), shown_.data());
      if (rect.width == 0) rect = {0, 0, 1, 1};  // a frame like the one before: one pixel
    }
    const ColorMapObject* local = nullptr;
    if (std::memcmp(pendingColors_, globalColors_, kColorBytes) != 0) {
      SetColorMap(pendingColors_);
      local = colorMap_;
    }
    // Each delay is the difference of rounded end times, so rounding never adds up.
    const uint64_t end = CentisecondsAt(ticks_);
    uint64_t delay = end - shownEnd_;
    // A delay past 16 bits goes on in frames of one unchanged pixel.
    while (delay > kMaxDelay) {
      if (!WriteImage(rect, static_cast<int>(kMaxDelay), local)) return;
      delay -= kMaxDelay;
      rect = {0, 0, 1, 1};
    }
    if (!WriteImage(rect, static_cast<int>(delay), local)) return;
    shownEnd_ = end;
    pending_.swap(shown_);
    std::memcpy(shownColors_, pendingColors_, kColorBytes);
    hasShown_ = true;
    hasPending_ = false;
  }

  std::string path_;
  std::FILE* file_ = nullptr;
  int writeErrno_ = 0;
  GifFileType* gif_ = nullptr;
  ColorMapObject* colorMap_ = nullptr;
  bool started_ = false;
  bool finished_ = false;
  bool failed_ = false;
  uint8_t globalColors_[kColorBytes] = {};

  // The frame still standing: its pixels, colours and the tick it started at.
  std::vector<uint8_t> pending_;
  uint8_t pendingColors_[kColorBytes] = {};
  bool hasPending_ = false;
  uint64_t pendingStart_ = 0;
  uint64_t ticks_ = 0;  // ticks recorded so far

  // What a viewer shows after the frames written so far, and when the last of them ends.
  std::vector<uint8_t> shown_;
  uint8_t shownColors_[kColorBytes] = {};
  bool hasShown_ = false;
  uint64_t shownEnd_ = 0;
};

}  // namespace

std::unique_ptr<Recorder> StartRecorder(const std::string& path, std::string& error) {
  return GifRecorder::Create(path, error);
}

}  // namespace pc
