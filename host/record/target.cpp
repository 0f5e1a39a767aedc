#include "target.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/vga.h"
#include "recorders.h"

namespace host::record {

namespace {

// Frames encoded behind the show at most: bounds the memory a show faster than its encoder takes.
constexpr size_t kMostWaiting = 8;

// Whether the screen shows what picture shows: the same pixels in the same colours, or other
// indices of the DAC that give each pixel the same colour (the test show's does so every tick).
bool LooksTheSame(const uint8_t* graphics, const Colors& colors, const Picture& picture) {
  const bool sameColors = colors == picture.colors;
  if (sameColors && SamePixels(graphics, picture.pixels.data())) {
    return true;
  }
  for (size_t i = 0; i < vga::kScreenBytes; ++i) {
    if (colors[graphics[i]] != picture.colors[picture.pixels[i]]) return false;
  }
  return true;
}

}  // namespace

FramesRecorder::~FramesRecorder() {
  // A subclass has finished already; this only makes sure no thread outlives the recorder.
  if (worker_.joinable()) {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    worker_.join();
  }
}

void FramesRecorder::AddFrame(const uint8_t* graphics, const uint8_t* dac, uint32_t ticks) {
  if (finished_ || Failed()) return;
  const Colors colors = ColorsOfDac(dac);
  if (pending_ && LooksTheSame(graphics, colors, *pending_)) {
    ticks_ += ticks;
    return;
  }
  // A frame that stood for no time was never seen: the new one takes its place.
  if (pending_ && pendingStart_ != ticks_) Submit(ticks_);
  auto picture = std::make_shared<Picture>();
  std::memcpy(picture->pixels.data(), graphics, vga::kScreenBytes);
  picture->colors = colors;
  pending_ = std::move(picture);
  pendingStart_ = ticks_;
  ticks_ += ticks;
}

bool FramesRecorder::Finish() {
  if (finished_) return !Failed();
  finished_ = true;
  if (!Failed()) {
    if (pending_ && (pendingStart_ != ticks_ || !submitted_)) Submit(ticks_);
    if (!submitted_) {
      pending_ = std::make_shared<Picture>();
      pendingStart_ = ticks_;
      Submit(ticks_);
    }
  }
  if (worker_.joinable()) {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    worker_.join();
  }
  Complete();
  return !Failed();
}

void FramesRecorder::Submit(uint64_t end) {
  Job job;
  job.picture = std::move(pending_);
  job.start = pendingStart_;
  // A frame shown for no time at all (the only one of a run that ended at once) stands a tick.
  job.ticks = end > pendingStart_ ? end - pendingStart_ : 1;
  submitted_ = true;
  std::unique_lock lock(mutex_);
  if (!worker_.joinable()) worker_ = std::thread([this] { Work(); });
  changed_.wait(lock, [this] { return failed_ || jobs_.size() < kMostWaiting; });
  if (failed_) return;
  jobs_.push_back(std::move(job));
  changed_.notify_all();
}

void FramesRecorder::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    if (jobs_.empty()) return;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    const bool failed = failed_;
    lock.unlock();
    changed_.notify_all();
    if (!failed) Encode(*job.picture, job.start, job.ticks);
    job.picture.reset();
    lock.lock();
  }
}

void FramesRecorder::Fail(const std::string& reason) {
  {
    std::lock_guard lock(mutex_);
    if (failed_) return;
    failed_ = true;
  }
  changed_.notify_all();
  std::fprintf(stderr, "Recording to %s failed: %s\n", path_.c_str(), reason.c_str());
  std::fflush(stderr);
}

void FramesRecorder::Fail(int error) {
  Fail(std::string(std::strerror(error)));
}

bool FramesRecorder::Failed() const {
  std::lock_guard lock(mutex_);
  return failed_;
}

}  // namespace host::record
