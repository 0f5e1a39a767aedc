// The show as a looping GIF89a: one frame per run of identical ticks. The show's thread only
// copies each screen; workers encode the frames (platform/record/gif_encoder.h) and write them in
// their order as soon as each is ready. A regular file always ends in the GIF's trailer after
// the last whole frame, so whatever ends the program, what is on disk decodes.
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <sys/stat.h>
#include <unistd.h>
#if defined(__EMSCRIPTEN__)
#include <emscripten/threading.h>
#endif

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/timer.h"
#include "base/vga.h"
#include "host/descriptor.h"
#include "host/display.h"
#include "host/file.h"
#include "host/output.h"
#include "host/record/gif_encoder.h"
#include "host/record/gif_reorder.h"
#include "host/signals.h"
#include "recorders.h"

namespace host {

namespace {

using record::Colors;
using record::Picture;

// A GIF frame's delay is a 16-bit count of centiseconds.
constexpr uint64_t kMaxDelay = 65535;
// The node form's pool of threads (host/web/CMakeLists.txt) holds as many.
constexpr unsigned kMostWorkers = 6;

// A recording is read back and ordered again (gif_reorder.h) up to this size: the file, its
// images' codes and the new file are held in memory at once. About 25 minutes of the show.
constexpr off_t kMostToReorder = off_t{64} << 20;

// Frames handed to the workers and not yet written: bounds the memory a fast show can take.
constexpr size_t kMaxFramesInFlight = 64;

// The bytes of frames the show's thread gathers before it writes them, where it writes: some
// 25 frames of the show's 2.5 KB, in about 70 writes instead of 700.
constexpr size_t kBatchBytes = 64 * 1024;
// The bytes most frames of the show encode to (about 2.5 KB on average).
constexpr size_t kFrameBytesAtOnce = 8192;

// The end of the given number of ticks since the recording started, in centiseconds, rounded to
// nearest: ticks x 65536 / 1193182 seconds.
uint64_t CentisecondsAt(uint64_t ticks) {
  constexpr uint64_t kPerTick = uint64_t{timer::kTimerDivisor} * 100;
  return (ticks * kPerTick + timer::kTimerHz / 2) / timer::kTimerHz;
}

// Screens go round: one taken anew for every frame would be fresh memory, which the kernel maps
// and clears at a cost above that of the copy into it.
class PicturePool : public std::enable_shared_from_this<PicturePool> {
 public:
  // A screen whose pixels and colours are whatever they were: the taker sets them all.
  std::shared_ptr<Picture> Take() {
    std::unique_ptr<Picture> picture;
    {
      std::lock_guard lock(mutex_);
      if (!free_.empty()) {
        picture = std::move(free_.back());
        free_.pop_back();
      }
    }
    if (!picture) picture = std::make_unique<Picture>();
    // The last holder of a screen may be a worker, after the recorder is gone.
    return std::shared_ptr<Picture>(picture.release(), [pool = weak_from_this()](Picture* done) {
      if (const auto owner = pool.lock()) {
        owner->Give(done);
      } else {
        delete done;
      }
    });
  }

 private:
  void Give(Picture* picture) {
    std::unique_ptr<Picture> owned(picture);
    std::lock_guard lock(mutex_);
    // As many as can be in flight, and a few more.
    if (free_.size() < 2 * kMaxFramesInFlight) free_.push_back(std::move(owned));
  }

  std::mutex mutex_;
  std::vector<std::unique_ptr<Picture>> free_;
};

// A screen's copy goes to a worker on another core, into a buffer a worker read last: an
// ordinary copy first fetches each of its lines into this core's cache, from the core that holds
// it. Streaming stores write past the caches, and the show's thread goes on sooner.
void CopyScreen(uint8_t* to, const uint8_t* from) {
#if defined(__SSE2__)
  if ((reinterpret_cast<uintptr_t>(to) & 15) == 0) {
    for (size_t at = 0; at < vga::kScreenBytes; at += 16) {
      _mm_stream_si128(reinterpret_cast<__m128i*>(to + at),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at)));
    }
    _mm_sfence();
    return;
  }
#endif
  std::memcpy(to, from, vga::kScreenBytes);
}

struct Job {
  uint64_t number = 0;
  std::shared_ptr<const Picture> before;  // null: the first frame
  std::shared_ptr<const Picture> now;
  std::shared_ptr<const record::GlobalColors> global;
  std::vector<uint16_t> delays;
  bool head = false;  // the file's head goes first
  int newFrom = 0;    // the global table's entries given since the frame before: written again
  int newTo = 0;      // in the head before this frame
};

// A frame encoded: the head's table entries to write again first, then its bytes.
struct Encoded {
  int newFrom = 0;
  std::vector<uint8_t> entries;
  std::vector<uint8_t> bytes;
};

class GifRecorder final : public Recorder {
 public:
  static std::unique_ptr<GifRecorder> Create(const std::string& path,
                                             const std::vector<std::string>& readFiles,
                                             RecordingScale scale, std::string& error) {
    // A link the kernel would not follow (its protection of links) is refused before anything is
    // written: the second pass would follow it too.
    std::string followed;
    if (!FollowLinks(path, followed)) {
      error = path + ": " + std::strerror(errno);
      return nullptr;
    }
    record::Target target;
    if (!record::OpenTarget(path, readFiles, target, error)) return nullptr;
    return std::unique_ptr<GifRecorder>(
        new GifRecorder(path, followed, target.fd, target.regular, scale));
  }

  ~GifRecorder() override { Finish(); }

  void AddFrame(const uint8_t* graphics, const uint8_t* dac, uint32_t ticks) override {
    if (finished_ || Failed()) return;
    const Colors colors = record::ColorsOfDac(dac);
    if (pending_ && colors == pending_->colors &&
        record::SamePixels(graphics, pending_->pixels.data())) {
      ticks_ += ticks;
      return;
    }
    // A frame that stood for no time was never seen: the new one takes its place.
    if (pending_ && pendingStart_ != ticks_) SubmitPending();
    std::shared_ptr<Picture> picture = pictures_->Take();
    CopyScreen(picture->pixels.data(), graphics);
    picture->colors = colors;
    pending_ = std::move(picture);
    pendingStart_ = ticks_;
    ticks_ += ticks;
  }

  bool Finish() override {
    if (finished_) return !Failed();
    finished_ = true;
    if (!Failed()) {
      if (pending_ && (pendingStart_ != ticks_ || !shown_)) SubmitPending();
      // A run that never reached mode 13h leaves a black screen: decoders refuse a GIF
      // without an image.
      if (!started_) {
        pending_ = std::make_shared<Picture>();
        SubmitPending();
      }
    }
    {
      std::unique_lock lock(mutex_);
      HelpUntil(lock, [this] { return written_ == submitted_; });
      WriteBatch(lock);
      stopping_ = true;
    }
    work_.notify_all();
    for (std::thread& worker : workers_) worker.join();
    workers_.clear();
    if (!Failed() && !regular_) {
      const uint8_t trailer = record::kTrailer;
      WriteAll(&trailer, 1);
    }
    if (!Failed() && regular_) Reorder();
    if (::close(fd_) != 0 && !Failed()) Fail(errno);
    return !Failed();
  }

 private:
  GifRecorder(std::string path, const std::string& followed, int fd, bool regular,
              RecordingScale scale)
      : path_(std::move(path)), fd_(fd), regular_(regular), scale_(scale) {
    // The folder is held from the start: the file is rewritten there or not at all.
    if (regular_) rewrite_.HoldFolder(followed);
  }

  bool Failed() const {
    std::lock_guard lock(mutex_);
    return failed_;
  }

  // Hands the pending frame to the workers, with its delay.
  void SubmitPending() {
    Job job;
    if (!started_) {
      started_ = true;
      // Without a file to write the head into again, the table takes every colour of the DAC now.
      global_ = std::make_shared<const record::GlobalColors>(
          record::FirstGlobalColors(*pending_, !regular_));
      shownHeld_ = true;
      job.head = true;
    } else if (regular_ && global_->size < 256 && pending_->colors == shown_->colors) {
      // Colours new to the table while the DAC stands still (not those a fade passes through)
      // take its free entries.
      // Which DAC colours the table lacks changes only with the DAC or the table.
      if (missingSize_ != global_->size || missingDac_ != pending_->colors) {
        missing_ = record::MissingFromTable(*global_, pending_->colors);
        missingSize_ = global_->size;
        missingDac_ = pending_->colors;
      }
      const std::vector<record::Rgb> colors =
          record::NewColors(missing_, *pending_, shownHeld_ ? shown_.get() : nullptr);
      if (!colors.empty()) {
        auto grown = std::make_shared<record::GlobalColors>(*global_);
        job.newFrom = grown->size;
        for (size_t i = 0; i < colors.size() && grown->size < 256; ++i) grown->Append(colors[i]);
        job.newTo = grown->size;
        shownHeld_ = job.newTo - job.newFrom == static_cast<int>(colors.size());
        global_ = std::move(grown);
      } else {
        shownHeld_ = true;
      }
    } else {
      shownHeld_ = false;
    }
    // Each delay is the difference of rounded end times, so rounding never adds up; a delay past
    // 16 bits goes on in frames of one unchanged pixel.
    const uint64_t end = CentisecondsAt(ticks_);
    uint64_t delay = end - shownEnd_;
    while (delay > kMaxDelay) {
      job.delays.push_back(static_cast<uint16_t>(kMaxDelay));
      delay -= kMaxDelay;
    }
    job.delays.push_back(static_cast<uint16_t>(delay));
    shownEnd_ = end;
    job.before = std::move(shown_);
    job.now = pending_;
    job.global = global_;
    shown_ = std::move(pending_);

    {
      std::unique_lock lock(mutex_);
      if (workers_.empty() && !encodeInline_) StartWorkers();
      HelpUntil(lock, [this] { return submitted_ - written_ < kMaxFramesInFlight; });
      job.number = submitted_++;
      jobs_.push_back(std::move(job));
    }
    work_.notify_one();
    // Without a worker the show's thread encodes the frame itself.
    if (encodeInline_) Work();
  }

  // Called under mutex_.
  void StartWorkers() {
    // A core is left to the show; past six workers the show's own pace is the limit. Without
    // threads the show's thread encodes.
    const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
    unsigned count = std::min<unsigned>(kMostWorkers, cores - 1);
#if defined(__EMSCRIPTEN__)
    // One build of this file serves the web's forms with threads (node's) and without (the
    // page's), whose std::thread could only fail.
    if (!emscripten_has_threading_support()) count = 0;
#endif
    helperThreads_ = count;
    if (count == 0) {
      encodeInline_ = true;
      return;
    }
    try {
      for (unsigned i = 0; i < count; ++i) workers_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      // A system without threads (a single-threaded web build) has the workers' work done inline.
      if (workers_.empty()) encodeInline_ = true;
    }
#if defined(__EMSCRIPTEN__)
    // A file call of a worker there waits for the main thread to run it, which it does only
    // while it waits itself: the show's thread writes the frames instead.
    showWrites_ = !workers_.empty();
#endif
  }

  // A worker's loop; inline, it returns once every job waiting is done.
  void Work() {
    record::FrameEncoder encoder(scale_.width, scale_.height);
    std::unique_lock lock(mutex_);
    for (;;) {
      work_.wait(lock, [this] { return stopping_ || encodeInline_ || !jobs_.empty(); });
      if (jobs_.empty()) return;
      EncodeNext(lock, encoder);
      if (showWrites_) {
        progress_.notify_all();
        continue;
      }
      // One worker at a time writes every frame that is next in order.
      if (!writing_) WriteReady(lock);
    }
  }

  // Waits under mutex_ until done(). Where the workers are behind (still starting, or slower
  // than the show), the show's thread encodes the oldest frame waiting rather than wait for them.
  template <typename Done>
  void HelpUntil(std::unique_lock<std::mutex>& lock, Done done) {
    while (!done()) {
      if (!jobs_.empty() && !encodeInline_) {
        if (!helper_) helper_ = std::make_unique<record::FrameEncoder>(scale_.width, scale_.height);
        EncodeNext(lock, *helper_);
        if (showWrites_ || !writing_) WriteReady(lock);
        continue;
      }
      AwaitProgress(lock, [this, &done] { return done() || !jobs_.empty(); });
    }
  }

  // Encodes the oldest job waiting (there is one) into encoded_; under mutex_, which it lets go
  // while it encodes.
  void EncodeNext(std::unique_lock<std::mutex>& lock, record::FrameEncoder& encoder) {
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    Encoded encoded;
    if (!failed_) {
      lock.unlock();
      // Room for most frames at once: grown from nothing, a frame's bytes take a dozen
      // allocations, which the workers and the show's thread make under one lock in the web's
      // allocator.
      encoded.bytes.reserve(kFrameBytesAtOnce);
      if (job.head) record::AppendHead(*job.global, encoded.bytes, scale_.width, scale_.height);
      encoded.newFrom = job.newFrom;
      for (int i = job.newFrom; i < job.newTo; ++i) {
        const record::Rgb color = job.global->colors[static_cast<size_t>(i)];
        encoded.entries.insert(encoded.entries.end(),
                               {static_cast<uint8_t>(color >> 16), static_cast<uint8_t>(color >> 8),
                                static_cast<uint8_t>(color)});
      }
      encoder.Encode(job.before.get(), *job.now, *job.global, job.delays, encoded.bytes);
      lock.lock();
    }
    encoded_.emplace(job.number, std::move(encoded));
  }

  // Writes every encoded frame that is next in order; under mutex_, which it lets go while it
  // writes.
  void WriteReady(std::unique_lock<std::mutex>& lock) {
    writing_ = true;
    for (auto next = encoded_.find(written_); next != encoded_.end();
         next = encoded_.find(written_)) {
      Encoded frame = std::move(next->second);
      encoded_.erase(next);
      uint64_t count = 1;
      // Where the show's thread writes (node, whose every file call costs far more than the
      // kernel's), the frames ready in order gather until they make kBatchBytes, then go out in
      // one write, with one trailer after them.
      if (showWrites_) {
        for (auto more = encoded_.find(written_ + count); more != encoded_.end();
             more = encoded_.find(written_ + count)) {
          Join(frame, more->second);
          encoded_.erase(more);
          ++count;
        }
        Join(batch_, frame);
        written_ += count;
        progress_.notify_all();
        if (batch_.bytes.size() >= kBatchBytes) WriteBatch(lock);
        continue;
      }
      if (!failed_ && !frame.bytes.empty()) {
        lock.unlock();
        WriteFrame(frame);
        lock.lock();
      }
      written_ += count;
      progress_.notify_all();
    }
    writing_ = false;
  }

  // Writes the frames gathered by the show's thread; under mutex_, which it lets go while it
  // writes.
  void WriteBatch(std::unique_lock<std::mutex>& lock) {
    Encoded batch = std::move(batch_);
    batch_ = Encoded{};
    if (failed_ || batch.bytes.empty()) return;
    lock.unlock();
    WriteFrame(batch);
    lock.lock();
  }

  // Appends the frame after `into` to it, to be written with it: the new table entries of both
  // go into the head first (they are one run, the later frames' following the earlier ones'), and
  // nothing refers to them until the frames are there.
  static void Join(Encoded& into, Encoded& after) {
    if (!after.entries.empty()) {
      if (into.entries.empty()) into.newFrom = after.newFrom;
      into.entries.insert(into.entries.end(), after.entries.begin(), after.entries.end());
    }
    into.bytes.insert(into.bytes.end(), after.bytes.begin(), after.bytes.end());
  }

  // Waits under mutex_ until done(); where the show's thread writes, it writes the frames
  // encoded meanwhile.
  template <typename Done>
  void AwaitProgress(std::unique_lock<std::mutex>& lock, Done done) {
    if (!showWrites_) {
      progress_.wait(lock, done);
      return;
    }
    for (;;) {
      WriteReady(lock);
      if (done()) return;
      progress_.wait(lock);
    }
  }

  // The finished file again, its global table in the order of the whole show (see
  // gif_reorder.h), put in place whole (host::Rewrite: written in its folder, on the disk, then
  // renamed over it), so that whatever ends the program the file is the one or the other. A file
  // with other names (hard links) or another owner, or past kMostToReorder bytes, stays as it was
  // written.
  void Reorder() {
    struct stat written {};
    if (::fstat(fd_, &written) != 0 || written.st_nlink != 1 || written.st_uid != ::geteuid() ||
        written.st_size <= 0 || written.st_size > kMostToReorder) {
      return;
    }
    // Only the file streamed is read and replaced: the name may have been given to another file
    // (or a link) by anyone who can write the folder.
    if (!rewrite_.NameHolds(fd_)) return;
    // The recording is open for writing only (a pipe must not be held open for reading too).
    const int in = rewrite_.OpenForReading();
    if (in < 0) return;
    struct stat read {};
    std::vector<uint8_t> gif(static_cast<size_t>(written.st_size));
    const bool whole =
        ::fstat(in, &read) == 0 && read.st_ino == written.st_ino && read.st_dev == written.st_dev &&
        host::ReadAll(in, gif.data(), gif.size(), 0) == static_cast<int64_t>(gif.size());
    ::close(in);
    // A signal that asks the program to end leaves the file as it was streamed.
    if (!whole || EndSignal() != 0) return;
    std::vector<uint8_t> reordered;
    if (!record::ReorderGlobalColors(gif, reordered, helperThreads_)) return;
    if (EndSignal() != 0 || !rewrite_.Begin(fd_)) return;
    if (!rewrite_.Write(reordered.data(), reordered.size())) {
      rewrite_.Abandon();
      return;
    }
    rewrite_.Commit(fd_);
  }

  // A regular file gets the frame and the trailer; the next frame is written over the trailer.
  // The table's new entries go first: until the frame is there, nothing refers to them.
  void WriteFrame(Encoded& frame) {
    if (!frame.entries.empty()) {
      const off_t at = static_cast<off_t>(record::kGlobalTableOffset) + 3 * frame.newFrom;
      if (const int error = host::WriteAll(fd_, frame.entries.data(), frame.entries.size(), at)) {
        Fail(error);
        return;
      }
    }
    if (regular_) frame.bytes.push_back(record::kTrailer);
    if (WriteAll(frame.bytes.data(), frame.bytes.size()) && regular_) goodEnd_ = offset_ + 1;
  }

  bool WriteAll(const uint8_t* bytes, size_t count) {
    if (const int error = host::WriteAll(fd_, bytes, count, regular_ ? offset_ : -1)) {
      // Cut back to the last whole frame and put its trailer back (the next frame began over
      // it): the file still decodes, and needs no new space for it.
      if (regular_ && ::ftruncate(fd_, goodEnd_) == 0 && goodEnd_ > 0) {
        const uint8_t trailer = record::kTrailer;
        host::WriteAll(fd_, &trailer, 1, goodEnd_ - 1);
      }
      Fail(error);
      return false;
    }
    offset_ += static_cast<off_t>(count);
    if (regular_) offset_ -= 1;  // the trailer's place
    return true;
  }

  // One line on the error stream, once: the show goes on without its recording.
  void Fail(int error) {
    {
      std::lock_guard lock(mutex_);
      if (failed_) return;
      failed_ = true;
    }
    std::fprintf(stderr, "Recording to %s failed: %s\n", path_.c_str(), std::strerror(error));
    std::fflush(stderr);
  }

  const std::string path_;
  const int fd_;
  const bool regular_;
  const RecordingScale scale_;
  Rewrite rewrite_{"cartoon"};  // the second pass, in the recording's folder
  off_t offset_ = 0;            // where the next bytes go (a regular file: the trailer's place)
  off_t goodEnd_ = 0;           // the end of the last whole frame's trailer

  // The show's side.
  bool started_ = false;
  bool finished_ = false;
  std::shared_ptr<const record::GlobalColors> global_;
  bool shownHeld_ = false;         // the table holds every colour shown_ shows
  std::vector<uint32_t> missing_;  // MissingFromTable for missingDac_ and a table of missingSize_
  record::Colors missingDac_{};
  int missingSize_ = -1;
  std::shared_ptr<PicturePool> pictures_ = std::make_shared<PicturePool>();
  std::shared_ptr<Picture> pending_;      // the frame still standing
  uint64_t pendingStart_ = 0;             // the tick it started at
  uint64_t ticks_ = 0;                    // ticks recorded so far
  std::shared_ptr<const Picture> shown_;  // what a viewer shows after the frames handed on
  uint64_t shownEnd_ = 0;                 // and when the last of them ends

  // Shared with the workers, under mutex_.
  mutable std::mutex mutex_;
  std::condition_variable work_;      // a job waits, or the workers stop
  std::condition_variable progress_;  // a frame has been written
  std::deque<Job> jobs_;
  std::map<uint64_t, Encoded> encoded_;  // frames encoded, by number
  Encoded batch_;                        // frames taken in order, not yet written (showWrites_)
  uint64_t submitted_ = 0;
  uint64_t written_ = 0;  // frames written (or dropped after a failure), in order
  bool writing_ = false;
  bool showWrites_ = false;  // the show's thread writes the frames, not the workers
  bool stopping_ = false;
  bool failed_ = false;
  bool encodeInline_ = false;                     // no worker could be started
  std::unique_ptr<record::FrameEncoder> helper_;  // the show's thread's, where it helps the workers
  unsigned helperThreads_ = 0;  // threads the file's second look may use, the show's aside
  std::vector<std::thread> workers_;
};

}  // namespace

std::unique_ptr<Recorder> StartRecorder(const std::string& path,
                                        const std::vector<std::string>& readFiles,
                                        RecordingScale scale, std::string& error) {
  const RecordingFormat format = RecordingFormatOf(path).value_or(RecordingFormat::kGif);
  if (format != RecordingFormat::kGif)
    return record::StartOtherRecorder(path, readFiles, format, scale, error);
  if (scale.width == 0) scale = {1, 1};
  return GifRecorder::Create(path, readFiles, scale, error);
}

std::unique_ptr<Recorder> StartRecorder(const std::string& path,
                                        const std::vector<std::string>& readFiles,
                                        std::string& error) {
  return StartRecorder(path, readFiles, RecordingScale{}, error);
}

}  // namespace host
