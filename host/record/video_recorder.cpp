// The show as video through FFmpeg: H.264 in MP4 (libx264) or VP9 in WebM (libvpx), in 4:4:4 so
// that each of the PC's pixels stays a block of one colour (4:2:0 shares a colour between two
// columns, and blocks 5 wide end on odd ones). Each frame starts at its tick's time exactly: the
// time base is the tick itself, 65536 / 1193182 s, and a frame the show holds stands as long.
// Frames are written as they are encoded; an MP4 in fragments of at most a second, so that what
// is on the disk plays however the program ends, and a pipe or a device takes it too. After a
// failed write a regular file is cut back to its last whole fragment.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "base/timer.h"
#include "host/display.h"
#include "recorders.h"
#include "target.h"

namespace host::record {

namespace {

// The PC's pixels at the 4:3 of its screen in square pixels: 1600 x 1200.
constexpr RecordingScale kVideoScale{5, 6};

// One tick of the BIOS timer, 65536 / 1193182 s, as a fraction in its lowest terms.
constexpr int kTickNum = timer::kTimerDivisor / 2;
constexpr int kTickDen = timer::kTimerHz / 2;
static_assert(timer::kTimerDivisor == 65536 && timer::kTimerHz == 1193182,
              "the tick's fraction halves both");

// An MP4 sample's duration is 32 bits of its track's timescale (596591 a second here, a tick
// 32768 of them): a frame held longer than 65536 ticks (an hour) goes on in a second one.
constexpr uint64_t kMostTicksAFrame = 65536;

// A key frame at least every 10 seconds of the show (182 ticks): where a player can start.
constexpr int kKeyFrameTicks = 182;

// AVIO's buffer between the muxer and the file.
constexpr int kBufferBytes = 1 << 16;

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// A colour in BT.709's Y'CbCr of limited range (Y' 16 to 235, Cb and Cr 16 to 240), as the
// stream is tagged and players assume for high definition.
struct Ycc {
  uint8_t y = 0, cb = 0, cr = 0;
  bool known = false;
};

constexpr double kKr = 0.2126, kKb = 0.0722;

// What a player shows for a Y'CbCr colour: the exact inverse, rounded to 8 bits.
void RgbOf(int y, int cb, int cr, int rgb[3]) {
  const double luma = (y - 16) / 219.0;
  const double r = luma + 2 * (1 - kKr) * ((cr - 128) / 224.0);
  const double b = luma + 2 * (1 - kKb) * ((cb - 128) / 224.0);
  const double g = (luma - kKr * r - kKb * b) / (1 - kKr - kKb);
  const double values[3] = {r, g, b};
  for (int i = 0; i < 3; ++i) {
    rgb[i] = static_cast<int>(std::clamp(std::lround(values[i] * 255), 0L, 255L));
  }
}

// The Y'CbCr colour a player shows nearest to color. Rounding each of the three to its nearest
// level misses by up to one or two levels of red, green or blue, which at 1600 x 1200 costs a
// fifth of the error the whole encoding may make at a PSNR of 46 dB; among the 27 colours a level
// from there, the nearest as shown nearly always hits it exactly.
Ycc YccOf(Rgb color) {
  const int target[3] = {static_cast<int>((color >> 16) & 0xFF),
                         static_cast<int>((color >> 8) & 0xFF), static_cast<int>(color & 0xFF)};
  const double r = target[0] / 255.0, g = target[1] / 255.0, b = target[2] / 255.0;
  const double luma = kKr * r + (1 - kKr - kKb) * g + kKb * b;
  const long y0 = std::lround(16 + 219 * luma);
  const long cb0 = std::lround(128 + 224 * (b - luma) / (2 * (1 - kKb)));
  const long cr0 = std::lround(128 + 224 * (r - luma) / (2 * (1 - kKr)));
  Ycc best;
  int bestError = std::numeric_limits<int>::max();
  for (long y = y0 - 1; y <= y0 + 1; ++y) {
    for (long cb = cb0 - 1; cb <= cb0 + 1; ++cb) {
      for (long cr = cr0 - 1; cr <= cr0 + 1; ++cr) {
        if (y < 0 || y > 255 || cb < 0 || cb > 255 || cr < 0 || cr > 255) continue;
        int shown[3];
        RgbOf(static_cast<int>(y), static_cast<int>(cb), static_cast<int>(cr), shown);
        int error = 0;
        for (int i = 0; i < 3; ++i) error += (shown[i] - target[i]) * (shown[i] - target[i]);
        // Ties go to the nearest by rounding, which comes first with y, cb, cr at their middle.
        const bool middle = y == y0 && cb == cb0 && cr == cr0;
        if (error < bestError || (error == bestError && middle)) {
          bestError = error;
          best = {static_cast<uint8_t>(y), static_cast<uint8_t>(cb), static_cast<uint8_t>(cr),
                  true};
        }
      }
    }
  }
  return best;
}

// What every encoder of a recording opens with.
struct EncoderSettings {
  const AVCodec* codec = nullptr;
  bool mp4 = false;
  RecordingScale scale;
  bool globalHeader = false;
  int threads = 0;  // 0: as many as the encoder finds cores for
};

// An encoder of FFmpeg's set up for the recording, or null with status set.
AVCodecContext* OpenEncoder(const EncoderSettings& settings, int& status) {
  AVCodecContext* encoder = avcodec_alloc_context3(settings.codec);
  if (encoder == nullptr) {
    status = AVERROR(ENOMEM);
    return nullptr;
  }
  const RecordingScale scale = settings.scale;
  encoder->width = 320 * scale.width;
  encoder->height = 200 * scale.height;
  encoder->pix_fmt = AV_PIX_FMT_YUV444P;
  encoder->time_base = AVRational{kTickNum, kTickDen};
  encoder->framerate = AVRational{kTickDen, kTickNum};
  // The screen is 4:3 whatever the scale: a block of width x height pixels stands for a pixel
  // of the PC, which is 6/5 as tall as it is wide (320 x 200 shown at 4:3), so each pixel of
  // the video is (5 x height) / (6 x width) as wide as tall: 1:1 at 5 x 6, 5:6 at 1 x 1.
  int sarNum = 5 * scale.height, sarDen = 6 * scale.width;
  const int common = std::gcd(sarNum, sarDen);
  encoder->sample_aspect_ratio = AVRational{sarNum / common, sarDen / common};
  encoder->color_range = AVCOL_RANGE_MPEG;
  encoder->colorspace = AVCOL_SPC_BT709;
  encoder->color_primaries = AVCOL_PRI_BT709;
  encoder->color_trc = AVCOL_TRC_BT709;
  encoder->gop_size = kKeyFrameTicks;
  encoder->thread_count = settings.threads;
  if (settings.globalHeader) encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* options = nullptr;
  if (settings.mp4) {
    // x264's faster preset with what pays on the show: no deblocking, which smooths the edges
    // of the PC's pixels the show is made of (off, the whole show came out a twentieth smaller
    // and a dB better at the same rate factor, and faster); six reference frames (its scenes
    // come back to the same pictures; sixteen took three fifths more time for a twentieth of
    // the size); rate-distortion choices of modes (subme 7) and 30 frames of look-ahead (over
    // a second and a half: 60 took two fifths more time, for a file a third of a percent
    // smaller and 0.1 dB better) for the still background; no psychovisual tuning, which trades
    // fidelity for seeming detail; no frame above quantizer 29. So every frame of either show
    // stands above 40 dB (with Paint's rule for B-frames), and the whole show is smaller, and
    // better, than x264's slow preset on the GIF scaled up (bench/run compares the two).
    av_dict_set(&options, "preset", "faster", 0);
    av_dict_set(&options, "tune", "psnr", 0);
    av_dict_set(&options, "crf", "26", 0);
    av_dict_set(&options, "x264-params", "ref=6:subme=7:rc-lookahead=30:qpmax=29:no-deblock=1", 0);
    // A frame sent as an I-frame (a run's first after its lead-in) starts a group of its own.
    av_dict_set(&options, "forced-idr", "1", 0);
  } else {
    // libvpx's real-time mode keeps up with a show on the real clock at 1600 x 1200.
    av_dict_set(&options, "deadline", "realtime", 0);
    av_dict_set(&options, "cpu-used", "6", 0);
    av_dict_set(&options, "row-mt", "1", 0);
    av_dict_set(&options, "crf", "26", 0);
    encoder->bit_rate = 0;
  }
  status = avcodec_open2(encoder, settings.codec, &options);
  av_dict_free(&options);
  if (status < 0) avcodec_free_context(&encoder);
  return encoder;
}

// A picture of the show as the frames paint it: its pixels and the levels of each colour.
struct Shot {
  Picture picture;
  uint8_t levels[3][256] = {};
};

// A frame for an encoder: a shot standing from tick start for ticks ticks.
struct VideoFrame {
  std::shared_ptr<const Shot> shot;
  int64_t start = 0;
  int64_t ticks = 0;
  AVPictureType type = AV_PICTURE_TYPE_NONE;
};

struct PacketFree {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using Packets = std::vector<std::unique_ptr<AVPacket, PacketFree>>;

// One encoder and the frame it paints each shot into; the packets it makes, in decode order and
// with their durations, go to the list each call is given. Each call returns an AVERROR or 0.
class FrameEncoder {
 public:
  FrameEncoder() = default;
  FrameEncoder(const FrameEncoder&) = delete;
  FrameEncoder& operator=(const FrameEncoder&) = delete;
  ~FrameEncoder() {
    avcodec_free_context(&encoder_);
    av_frame_free(&frame_);
  }

  int Open(const EncoderSettings& settings) {
    int status = 0;
    encoder_ = OpenEncoder(settings, status);
    if (encoder_ == nullptr) return status;
    scale_ = settings.scale;
    frame_ = av_frame_alloc();
    if (frame_ == nullptr) return AVERROR(ENOMEM);
    frame_->format = encoder_->pix_fmt;
    frame_->width = encoder_->width;
    frame_->height = encoder_->height;
    return av_frame_get_buffer(frame_, 0);
  }

  const AVCodecContext& context() const { return *encoder_; }

  int Send(const VideoFrame& frame, Packets& packets) {
    if (frame.shot != before_) {
      if (const int status = Paint(*frame.shot); status < 0) return status;
      before_ = frame.shot;
    }
    frame_->pict_type = frame.type;
    frame_->pts = frame.start;
    durations_[frame.start] = frame.ticks;
    if (const int status = avcodec_send_frame(encoder_, frame_); status < 0) return status;
    return Drain(packets);
  }

  // The packets of the frames the encoder still holds.
  int Flush(Packets& packets) {
    if (const int status = avcodec_send_frame(encoder_, nullptr); status < 0) return status;
    return Drain(packets);
  }

 private:
  // The shot into the frame's planes, each pixel a block. The frame keeps the shot before (the
  // encoder copies what it is sent), so only the rows that changed are painted again.
  int Paint(const Shot& shot) {
    if (const int status = av_frame_make_writable(frame_); status < 0) return status;
    const bool sameLevels =
        before_ && std::memcmp(shot.levels, before_->levels, sizeof shot.levels) == 0;
    const int width = scale_.width, height = scale_.height;
    const size_t rowBytes = static_cast<size_t>(frame_->width);
    for (int y = 0; y < kHeight; ++y) {
      const uint8_t* pixels = shot.picture.pixels.data() + y * kWidth;
      if (sameLevels &&
          std::memcmp(pixels, before_->picture.pixels.data() + y * kWidth, kWidth) == 0) {
        continue;
      }
      for (int plane = 0; plane < 3; ++plane) {
        const ptrdiff_t stride = frame_->linesize[plane];
        uint8_t* row = frame_->data[plane] + stride * y * height;
        const uint8_t* level = shot.levels[plane];
        uint8_t* at = row;
        for (int x = 0; x < kWidth; ++x) {
          const uint8_t value = level[pixels[x]];
          for (int i = 0; i < width; ++i) *at++ = value;
        }
        for (int copy = 1; copy < height; ++copy) std::memcpy(row + stride * copy, row, rowBytes);
      }
    }
    return 0;
  }

  int Drain(Packets& packets) {
    for (;;) {
      std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
      if (packet == nullptr) return AVERROR(ENOMEM);
      const int status = avcodec_receive_packet(encoder_, packet.get());
      if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return 0;
      if (status < 0) return status;
      if (const auto known = durations_.find(packet->pts); known != durations_.end()) {
        packet->duration = known->second;
        durations_.erase(known);
      }
      packets.push_back(std::move(packet));
    }
  }

  AVCodecContext* encoder_ = nullptr;
  AVFrame* frame_ = nullptr;
  RecordingScale scale_;
  std::shared_ptr<const Shot> before_;    // the shot the frame holds
  std::map<int64_t, int64_t> durations_;  // ticks of each frame sent, by its start
};

// The MP4's frames go to x264 in runs of kKeyFrameTicks frames, each run a group of pictures
// from its key frame on, as one encoder places them; runs are encoded by several encoders at
// once and written in order. One encoder on all the cores kept them less than half busy: its
// frame threads waited on each other's rows and on the thread that sends the frames, where x264
// makes each frame's look-ahead picture. Five threads an encoder came out faster than three
// (with five encoders), and four encoders take 2.9 GB where one took 1.5.
constexpr int kEncoders = 4;
constexpr int kThreadsAnEncoder = 5;
// Runs given out and not yet written: the encoders' and one more ready for the next to finish.
constexpr size_t kMostRuns = kEncoders + 1;
// x264 gives the first frame of an encoder the quantizer of its complexity alone, kept to qpmax
// (29), where a key frame later in one stream stands ipratio's step (1.4: 2.9) below the P-frames
// before it: at 26 on the show, whose P-frames stand at qpmax nearly throughout. At 29 the whole
// show came out 0.3 dB worse. So the encoder of each run after the first is led in by the last
// frames of the run before, as P-frames whose packets are dropped, and its key frame takes its
// quantizer from them as in one stream. (x264's zones set it too, but with frame threads they
// made one recording differ from the next.)
constexpr size_t kLeadIn = 12;

class VideoRecorder final : public FramesRecorder {
 public:
  VideoRecorder(const std::string& path, Target target) : FramesRecorder(path), target_(target) {}

  ~VideoRecorder() override {
    Finish();
    Release();
  }

  // Sets the encoder and the muxer up; the file's head is written with the first frame. False,
  // with nothing recorded, when FFmpeg cannot.
  bool Open(RecordingFormat format, RecordingScale scale, std::string& error) {
    if (Start(format, scale, error)) return true;
    Disarm();
    return false;
  }

 private:
  // A run of frames and, once encoded, its packets in decode order.
  struct Run {
    std::vector<VideoFrame> frames;
    size_t leadIn = 0;  // frames before the run's own, encoded only for what x264 learns of them
    Packets packets;
    bool encoded = false;
  };

  bool Start(RecordingFormat format, RecordingScale scale, std::string& error) {
    const bool mp4 = format == RecordingFormat::kMp4;
    const char* encoderName = mp4 ? "libx264" : "libvpx-vp9";
    const AVCodec* codec = avcodec_find_encoder_by_name(encoderName);
    if (codec == nullptr) {
      error = std::string("FFmpeg has no encoder ") + encoderName;
      return false;
    }
    int status = avformat_alloc_output_context2(&muxer_, nullptr, mp4 ? "mp4" : "webm", nullptr);
    if (status < 0 || muxer_ == nullptr) {
      error = "FFmpeg cannot write " + std::string(mp4 ? "MP4" : "WebM") + ": " + AvError(status);
      return false;
    }
    settings_.codec = codec;
    settings_.mp4 = mp4;
    settings_.scale = scale;
    settings_.globalHeader = (muxer_->oformat->flags & AVFMT_GLOBALHEADER) != 0;
    // At a height that is no multiple of 16 (an odd scale), x264's encoders side by side made
    // different files from one recording to the next, one at a time they did not: such an MP4 is
    // one stream, as a WebM is.
    inRuns_ = mp4 && (200 * scale.height) % 16 == 0;
    settings_.threads = inRuns_ ? kThreadsAnEncoder : 0;
    mp4_ = mp4;
    // The WebM's one encoder, or the first of the MP4's: what the stream is described by.
    encoder_ = std::make_unique<FrameEncoder>();
    status = encoder_->Open(settings_);
    if (status == AVERROR(ENOMEM)) {
      error = "out of memory";
      return false;
    }
    if (status < 0) {
      error = std::string("FFmpeg's ") + encoderName + " cannot start: " + AvError(status);
      return false;
    }
    const AVCodecContext& context = encoder_->context();
    timeBase_ = context.time_base;
    delay_ = context.has_b_frames;

    stream_ = avformat_new_stream(muxer_, nullptr);
    if (stream_ == nullptr) {
      error = "out of memory";
      return false;
    }
    avcodec_parameters_from_context(stream_->codecpar, &context);
    stream_->time_base = context.time_base;
    stream_->sample_aspect_ratio = context.sample_aspect_ratio;

    buffer_ = static_cast<uint8_t*>(av_malloc(kBufferBytes));
    io_ = avio_alloc_context(buffer_, kBufferBytes, 1, this, nullptr, &VideoRecorder::WritePacket,
                             target_.regular ? &VideoRecorder::Seek : nullptr);
    if (io_ == nullptr) {
      error = "out of memory";
      return false;
    }
    buffer_ = nullptr;  // the context's now
    io_->seekable = target_.regular ? AVIO_SEEKABLE_NORMAL : 0;
    // The muxer marks where each fragment begins: the file is whole up to there.
    io_->write_data_type = &VideoRecorder::WriteData;
    muxer_->pb = io_;
    muxer_->flags |= AVFMT_FLAG_CUSTOM_IO;
    return true;
  }

  // On the encoding thread.
  void Encode(const Picture& picture, uint64_t start, uint64_t ticks) override {
    if (!headWritten_) {
      headWritten_ = true;
      AVDictionary* options = nullptr;
      // Fragments after a head that describes no sample, each ended by a key frame or by a
      // second of the show: every fragment is whole once written, so what is on the disk plays
      // however the program ends, and nothing is written twice. The head goes out with the first
      // fragment, which tells how far B-frames put the first picture back (its edit list).
      if (mp4_) {
        av_dict_set(&options, "movflags", "frag_keyframe+empty_moov+delay_moov+default_base_moof",
                    0);
        av_dict_set(&options, "frag_duration", "1000000", 0);
      }
      const int status = avformat_write_header(muxer_, &options);
      av_dict_free(&options);
      if (status < 0) {
        FailWith(status);
        return;
      }
    }
    const AVPictureType type = TypeOf(picture);
    auto shot = std::make_shared<Shot>();
    shot->picture = picture;
    for (size_t i = 0; i < 256; ++i) {
      // The DAC's colours are 6 bits a component: 2^18 of them, each worked out once.
      const Rgb color = picture.colors[i];
      const size_t key =
          ((color >> 18) & 0x3F) << 12 | ((color >> 10) & 0x3F) << 6 | ((color >> 2) & 0x3F);
      Ycc& ycc = yccOfDac_[key];
      if (!ycc.known) ycc = YccOf(color);
      shot->levels[0][i] = ycc.y;
      shot->levels[1][i] = ycc.cb;
      shot->levels[2][i] = ycc.cr;
    }
    while (ticks > 0 && !Failed()) {
      const uint64_t part = std::min(ticks, kMostTicksAFrame);
      VideoFrame frame{shot, static_cast<int64_t>(start), static_cast<int64_t>(part), type};
      if (inRuns_) {
        Add(std::move(frame));
      } else {
        Packets packets;
        if (const int status = encoder_->Send(frame, packets); status < 0) {
          FailWith(status);
          return;
        }
        Write(packets);
      }
      start += part;
      ticks -= part;
    }
    previous_ = shot;
  }

  // A frame that changes the colour of much of the screen is a new picture or a step of a fade:
  // never a B-frame, which x264 may leave nearly skipped, the picture before it shown on (the
  // test show's second picture came out at 38.6 dB so, with any quantizer above 26).
  AVPictureType TypeOf(const Picture& picture) const {
    if (!mp4_ || !previous_) return AV_PICTURE_TYPE_NONE;
    const Picture& before = previous_->picture;
    size_t changed = 0;
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
      changed += picture.colors[picture.pixels[i]] != before.colors[before.pixels[i]];
    }
    return changed * 4 > picture.pixels.size() ? AV_PICTURE_TYPE_P : AV_PICTURE_TYPE_NONE;
  }

  // The frame into the run being gathered, which goes to the encoders once it is whole.
  void Add(VideoFrame frame) {
    if (run_ == nullptr) {
      run_ = std::make_unique<Run>();
      if (runsGathered_ > 0) {
        run_->frames.assign(recent_.begin(), recent_.end());
        for (VideoFrame& before : run_->frames) before.type = AV_PICTURE_TYPE_P;
        run_->leadIn = run_->frames.size();
      }
    }
    recent_.push_back(frame);
    if (recent_.size() > kLeadIn) recent_.pop_front();
    if (run_->frames.size() == run_->leadIn && run_->leadIn > 0) frame.type = AV_PICTURE_TYPE_I;
    run_->frames.push_back(std::move(frame));
    if (run_->frames.size() - run_->leadIn == static_cast<size_t>(kKeyFrameTicks)) {
      GiveOut();
      ++runsGathered_;
    }
  }

  // The run gathered to the encoders, once fewer than kMostRuns are out.
  void GiveOut() {
    if (run_ == nullptr) return;
    std::unique_lock lock(runsMutex_);
    if (encoders_.empty()) {
      for (int i = 0; i < kEncoders; ++i) encoders_.emplace_back([this] { EncodeRuns(); });
    }
    runsChanged_.wait(lock, [this] { return runs_.size() < kMostRuns; });
    runs_[givenOut_++] = std::move(run_);
    runsChanged_.notify_all();
  }

  // An encoder's thread: encodes the runs in the order given out, and whichever ends the run
  // next to be written writes it and those after it that are ready.
  void EncodeRuns() {
    std::unique_lock lock(runsMutex_);
    for (;;) {
      runsChanged_.wait(lock, [this] { return closing_ || taken_ < givenOut_; });
      if (taken_ == givenOut_) return;
      Run& run = *runs_.at(taken_++);
      std::unique_ptr<FrameEncoder> encoder = std::move(encoder_);
      lock.unlock();
      EncodeRun(run, std::move(encoder));
      lock.lock();
      run.encoded = true;
      if (writing_) continue;
      writing_ = true;
      for (auto next = runs_.find(written_); next != runs_.end() && next->second->encoded;
           next = runs_.find(written_)) {
        std::unique_ptr<Run> done = std::move(next->second);
        runs_.erase(next);
        ++written_;
        lock.unlock();
        WriteRun(*done);
        done.reset();
        lock.lock();
        runsChanged_.notify_all();
      }
      writing_ = false;
    }
  }

  // On an encoder's thread: with the encoder of the stream's head when given it, else a new one.
  void EncodeRun(Run& run, std::unique_ptr<FrameEncoder> encoder) {
    if (Failed()) return;
    int status = 0;
    if (encoder == nullptr) {
      encoder = std::make_unique<FrameEncoder>();
      status = encoder->Open(settings_);
      // Every run is decoded with the parameter sets of the stream's head.
      const AVCodecParameters& head = *stream_->codecpar;
      if (status >= 0 && (encoder->context().extradata_size != head.extradata_size ||
                          std::memcmp(encoder->context().extradata, head.extradata,
                                      static_cast<size_t>(head.extradata_size)) != 0)) {
        Fail("FFmpeg's libx264 changed its parameter sets");
        return;
      }
    }
    for (size_t i = 0; status >= 0 && i < run.frames.size(); ++i) {
      status = encoder->Send(run.frames[i], run.packets);
      if (Failed()) return;
    }
    if (status >= 0) status = encoder->Flush(run.packets);
    if (status < 0) FailWith(status);
    const int64_t first = run.frames[run.leadIn].start;
    std::erase_if(run.packets, [first](const auto& packet) { return packet->pts < first; });
    run.frames.clear();
  }

  // A run's packets into the file. Each run's timestamps of decoding follow on from the run
  // before: as x264 has them within one stream, each packet's is the presentation time of the
  // frame delay_ before it in presentation order.
  void WriteRun(Run& run) {
    if (Failed() || run.packets.empty()) return;
    std::vector<int64_t> order = lastTimes_;
    const size_t known = order.size();
    for (const auto& packet : run.packets) order.push_back(packet->pts);
    std::sort(order.begin() + static_cast<ptrdiff_t>(known), order.end());
    for (size_t i = 0; i < run.packets.size(); ++i) {
      if (packetsWritten_ + i >= static_cast<size_t>(delay_)) {
        run.packets[i]->dts = order[i + known - static_cast<size_t>(delay_)];
      }
    }
    packetsWritten_ += run.packets.size();
    const size_t kept = std::min(order.size(), static_cast<size_t>(delay_));
    lastTimes_.assign(order.end() - static_cast<ptrdiff_t>(kept), order.end());
    Write(run.packets);
  }

  // Packets into the muxer, in decode order, until a write fails.
  void Write(Packets& packets) {
    for (auto& packet : packets) {
      if (Failed()) return;
      av_packet_rescale_ts(packet.get(), timeBase_, stream_->time_base);
      packet->stream_index = stream_->index;
      if (const int written = av_interleaved_write_frame(muxer_, packet.get()); written < 0) {
        FailWith(written);
        return;
      }
    }
  }

  // On the show's thread, after the last frame: the last run out, and every run written.
  void EndRuns() {
    if (!Failed()) GiveOut();
    {
      std::lock_guard lock(runsMutex_);
      closing_ = true;
    }
    runsChanged_.notify_all();
    for (auto& thread : encoders_) thread.join();
    encoders_.clear();
    runs_.clear();
  }

  void Complete() override {
    if (inRuns_) EndRuns();
    if (!Failed() && headWritten_) {
      if (!inRuns_) {
        Packets packets;
        if (const int status = encoder_->Flush(packets); status < 0) {
          FailWith(status);
        } else {
          Write(packets);
        }
      }
      if (!Failed()) {
        if (const int status = av_write_trailer(muxer_); status < 0) FailWith(status);
      }
      if (!Failed()) avio_flush(io_);
      if (!Failed() && io_->error < 0) FailWith(io_->error);
    }
    // After a failure the file ends at its last whole fragment, as a GIF ends at its last whole
    // frame: what a failed write left of the next one would make the end of the file unreadable.
    if (Failed() && mp4_ && target_.regular && target_.fd >= 0) {
      (void)!::ftruncate(target_.fd, wholeEnd_);
    }
    if (target_.fd >= 0 && ::close(target_.fd) != 0 && !Failed()) Fail(errno);
    target_.fd = -1;
  }

  // A failure of FFmpeg's, or of the file under it, whose reason the write callback kept.
  void FailWith(int status) {
    if (const int error = writeError_; error != 0) {
      Fail(error);
    } else {
      Fail(AvError(status));
    }
  }

  static int WritePacket(void* opaque, uint8_t* bytes, int count) {
    auto* self = static_cast<VideoRecorder*>(opaque);
    if (const int error = self->writeError_; error != 0) return AVERROR(error);
    size_t left = static_cast<size_t>(count);
    while (left > 0) {
      const ssize_t n = ::write(self->target_.fd, bytes, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // A write of nothing counts as a full disk.
        const int error = n < 0 ? errno : ENOSPC;
        self->writeError_ = error;
        self->Fail(error);
        return AVERROR(error);
      }
      bytes += n;
      left -= static_cast<size_t>(n);
      self->position_ += n;
    }
    return count;
  }

  // WritePacket, told what the bytes are: the head, a fragment's start (a sync or boundary point
  // with its time; the rest of the fragment comes without one) or the trailer.
  static int WriteData(void* opaque, uint8_t* bytes, int count, AVIODataMarkerType type,
                       int64_t time) {
    auto* self = static_cast<VideoRecorder*>(opaque);
    const bool fragmentStarts =
        (type == AVIO_DATA_MARKER_SYNC_POINT || type == AVIO_DATA_MARKER_BOUNDARY_POINT) &&
        time != AV_NOPTS_VALUE;
    // The fragment before, or the last one, is all on the disk; before the first one ends
    // there is no frame to keep.
    if ((fragmentStarts || type == AVIO_DATA_MARKER_TRAILER) && self->fragments_ > 0) {
      self->wholeEnd_ = self->position_;
    }
    if (fragmentStarts) ++self->fragments_;
    return WritePacket(opaque, bytes, count);
  }

  static int64_t Seek(void* opaque, int64_t offset, int whence) {
    auto* self = static_cast<VideoRecorder*>(opaque);
    if (whence & AVSEEK_SIZE) {
      struct stat status {};
      return ::fstat(self->target_.fd, &status) == 0 ? status.st_size : AVERROR(errno);
    }
    const off_t at = ::lseek(self->target_.fd, offset, whence & ~AVSEEK_FORCE);
    if (at >= 0) self->position_ = at;
    return at < 0 ? AVERROR(errno) : at;
  }

  void Release() {
    if (!encoders_.empty()) EndRuns();
    encoder_.reset();
    if (io_ != nullptr) {
      av_freep(&io_->buffer);
      avio_context_free(&io_);
    }
    av_freep(&buffer_);
    if (muxer_ != nullptr) {
      muxer_->pb = nullptr;
      avformat_free_context(muxer_);
      muxer_ = nullptr;
    }
    if (target_.fd >= 0) ::close(target_.fd);
    target_.fd = -1;
  }

  Target target_;
  EncoderSettings settings_;
  bool mp4_ = false;
  bool inRuns_ = false;  // an MP4 encoded in runs, else one stream
  AVFormatContext* muxer_ = nullptr;
  AVStream* stream_ = nullptr;
  AVIOContext* io_ = nullptr;
  uint8_t* buffer_ = nullptr;
  AVRational timeBase_{1, 1};  // the encoders'
  int delay_ = 0;              // frames a packet's decoding comes before its showing, at most
  bool headWritten_ = false;
  std::shared_ptr<const Shot> previous_;  // the shot of the frame before
  std::vector<Ycc> yccOfDac_ = std::vector<Ycc>(size_t{1} << 18);
  std::unique_ptr<Run> run_;  // the run being gathered
  uint64_t runsGathered_ = 0;
  std::deque<VideoFrame> recent_;  // the last kLeadIn frames

  // The one stream's encoder, or the first of the runs' until the first run takes it.
  std::unique_ptr<FrameEncoder> encoder_;

  // The MP4's runs, by runsMutex_.
  std::mutex runsMutex_;
  std::condition_variable runsChanged_;
  std::map<uint64_t, std::unique_ptr<Run>> runs_;  // given out and not yet written, by number
  uint64_t givenOut_ = 0, taken_ = 0, written_ = 0;
  bool writing_ = false;  // an encoder's thread is writing runs
  bool closing_ = false;  // no more runs come
  std::vector<std::thread> encoders_;

  // The file, written by one thread at a time.
  size_t packetsWritten_ = 0;
  std::vector<int64_t> lastTimes_;   // the last delay_ presentation times written, in order
  std::atomic<int> writeError_ = 0;  // errno of the write that failed
  off_t position_ = 0;               // where the next byte goes in the file
  off_t wholeEnd_ = 0;               // the end of the last fragment written whole
  int fragments_ = 0;                // fragments begun
};

}  // namespace

std::unique_ptr<Recorder> StartVideoRecorder(const std::string& path,
                                             const std::vector<std::string>& readFiles,
                                             RecordingFormat format, RecordingScale scale,
                                             std::string& error) {
  if (scale.width == 0) scale = kVideoScale;
  // FFmpeg's own messages would add lines to the one a failure writes.
  av_log_set_level(AV_LOG_QUIET);
  Target target;
  if (!OpenTarget(path, readFiles, target, error)) return nullptr;
  auto recorder = std::make_unique<VideoRecorder>(path, target);
  if (recorder->Open(format, scale, error)) return recorder;
  recorder.reset();
  if (target.created) ::unlink(target.resolved.c_str());
  return nullptr;
}

}  // namespace host::record
