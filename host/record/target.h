// The recorders' common part: the show's frames as they end, handed to an encoding thread of their
// own. The GIF's recorder (gif_recorder.cpp) keeps its own, with several workers.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/display.h"
#include "host/record/gif_encoder.h"

namespace host::record {

// A recorder whose frames go, as each ends, to one encoding thread: screens that look the same
// make one frame, a frame that stood for no time was never seen, and a run that never reached mode
// 13h records one black frame (a file of no frame is not a video). A subclass calls Finish in its
// destructor.
class FramesRecorder : public Recorder {
 public:
  void AddFrame(const uint8_t* graphics, const uint8_t* dac, uint32_t ticks) final;
  bool Finish() final;

 protected:
  explicit FramesRecorder(std::string path) : path_(std::move(path)) {}
  ~FramesRecorder() override;

  // On the encoding thread, in order: the frame that stood from tick start (counted from the
  // recording's first) for ticks ticks, at least one. Not called once the recording failed.
  virtual void Encode(const Picture& picture, uint64_t start, uint64_t ticks) = 0;
  // On the show's thread once every frame is encoded, failed or not: completes the file (or
  // lets it go after a failure).
  virtual void Complete() = 0;

  // A recorder that could not start records nothing, not even as it is destroyed.
  void Disarm() { finished_ = true; }

  // Stops the recording with one line on standard error, once.
  void Fail(const std::string& reason);
  void Fail(int error);
  bool Failed() const;
  const std::string& path() const { return path_; }

 private:
  struct Job {
    std::shared_ptr<const Picture> picture;
    uint64_t start = 0;
    uint64_t ticks = 0;
  };
  void Submit(uint64_t end);
  void Work();

  const std::string path_;
  bool finished_ = false;
  std::shared_ptr<Picture> pending_;  // the frame still standing, since pendingStart_
  uint64_t pendingStart_ = 0;
  uint64_t ticks_ = 0;  // ticks recorded so far
  bool submitted_ = false;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Job> jobs_;
  bool stopping_ = false;
  bool failed_ = false;
  std::thread worker_;
};

}  // namespace host::record
