/*
 * Turns recordings into tightly packed RGB pictures with their timing, one frame per Next call
 * after a successful Open. VideoReader feeds packets from the demuxer to the decoder until a frame
 * comes out, then converts its colours. ReadVideoPackets stops at the demuxer and reports only
 * timestamps and key flags. WebpReader takes whole composed canvases from libwebp and works out
 * each frame's start from the previous frame's end. Each reader keeps its library handles in a
 * State whose destructor releases them.
 */
#include "testsupport/video_reader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}
#include <webp/demux.h>

#include <fstream>
#include <iterator>
#include <vector>

namespace testsupport {

namespace {

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

}  // namespace

bool ReadVideoPackets(const std::string& path, std::vector<VideoPacket>& packets,
                      std::string& error) {
  packets.clear();
  AVFormatContext* format = nullptr;
  int status = avformat_open_input(&format, path.c_str(), nullptr, nullptr);
  if (status >= 0) status = avformat_find_stream_info(format, nullptr);
  // Carries either a stream index or a negative error code, so a failure in any of the three steps
  // reaches the single check at the end, after the cleanup.
  const int stream =
      status < 0 ? status : av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  AVPacket* packet = av_packet_alloc();
  // Any negative result ends the loop, a read error as well as the end of the file; packets
  // collected so far are kept and the function still succeeds.
  while (stream >= 0 && packet != nullptr && av_read_frame(format, packet) >= 0) {
    if (packet->stream_index == stream) {
      packets.push_back({packet->pts, packet->dts, (packet->flags & AV_PKT_FLAG_KEY) != 0});
    }
    // Every packet read holds a reference to its data, also those of other streams, and must give
    // it up before the next read.
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  avformat_close_input(&format);
  if (stream < 0) error = AvError(stream);
  return stream >= 0;
}

struct VideoReader::State {
  AVFormatContext* format = nullptr;
  AVCodecContext* decoder = nullptr;
  SwsContext* scaler = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  int stream = -1;
  bool draining = false;
  VideoInfo info;
  std::string error;

  // These calls accept null handles, so a reader whose Open failed halfway, or was never called,
  // is released the same way.
  ~State() {
    sws_freeContext(scaler);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
  }
};

VideoReader::VideoReader() : state_(std::make_unique<State>()) {}
// Defined here because unique_ptr needs the complete State to delete it, and the header only
// declares that type.
VideoReader::~VideoReader() = default;

const VideoInfo& VideoReader::info() const {
  return state_->info;
}
const std::string& VideoReader::error() const {
  return state_->error;
}

// Fills the state step by step and returns at the first failure, leaving what was acquired to the
// State destructor. One reader serves one file, as nothing resets the state. The log level it sets
// applies to the whole process.
bool VideoReader::Open(const std::string& path, std::string& error) {
  State& s = *state_;
  // A recording cut short by a full disk ends in half a frame, which FFmpeg would report.
  av_log_set_level(AV_LOG_QUIET);
  int status = avformat_open_input(&s.format, path.c_str(), nullptr, nullptr);
  if (status < 0) {
    error = path + ": " + AvError(status);
    return false;
  }
  status = avformat_find_stream_info(s.format, nullptr);
  if (status < 0) {
    error = path + ": " + AvError(status);
    return false;
  }
  const AVCodec* codec = nullptr;
  // Also hands back a decoder for the chosen stream, so a file whose video has no available
  // decoder is refused here too.
  s.stream = av_find_best_stream(s.format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  if (s.stream < 0 || codec == nullptr) {
    error = path + ": no video stream";
    return false;
  }
  const AVStream* stream = s.format->streams[s.stream];
  s.decoder = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(s.decoder, stream->codecpar);
  // Zero lets FFmpeg choose the number of threads.
  s.decoder->thread_count = 0;
  status = avcodec_open2(s.decoder, codec, nullptr);
  if (status < 0) {
    error = path + ": " + AvError(status);
    return false;
  }
  s.packet = av_packet_alloc();
  s.frame = av_frame_alloc();
  VideoInfo& info = s.info;
  info.container = s.format->iformat->name;
  info.codec = codec->name;
  const char* format = av_get_pix_fmt_name(static_cast<AVPixelFormat>(stream->codecpar->format));
  // FFmpeg returns null for a format it has no name for, which a std::string cannot be built from;
  // the profile below is treated likewise.
  info.pixelFormat = format != nullptr ? format : "";
  const char* profile = avcodec_profile_name(stream->codecpar->codec_id, stream->codecpar->profile);
  info.profile = profile != nullptr ? profile : "";
  info.width = stream->codecpar->width;
  info.height = stream->codecpar->height;
  const AVRational sar =
      av_guess_sample_aspect_ratio(s.format, const_cast<AVStream*>(stream), nullptr);
  info.sarNum = sar.num;
  info.sarDen = sar.den;
  info.timeBaseNum = stream->time_base.num;
  info.timeBaseDen = stream->time_base.den;
  info.colorSpace = av_color_space_name(stream->codecpar->color_space);
  info.colorRange = av_color_range_name(stream->codecpar->color_range);
  return true;
}

// Asks the decoder for a frame first and reads more of the file only when it answers EAGAIN, since
// one packet may yield no frame yet or several frames may be waiting. A false return with an empty
// error() means the end.
bool VideoReader::Next(VideoFrame& out) {
  State& s = *state_;
  for (;;) {
    int status = avcodec_receive_frame(s.decoder, s.frame);
    if (status == 0) {
      const AVFrame& f = *s.frame;
      const auto format = static_cast<AVPixelFormat>(f.format);
      // Keeps the existing converter while size and format stay the same and replaces it when they
      // change. Source and target sizes are equal, so only the pixel format is converted.
      s.scaler = sws_getCachedContext(
          s.scaler, f.width, f.height, format, f.width, f.height, AV_PIX_FMT_RGB24,
          SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
      if (s.scaler == nullptr) {
        s.error = "libswscale cannot convert the frames";
        return false;
      }
      // The colours as the stream is tagged; untagged, as libswscale converted them to begin
      // with (BT.601).
      const int space = f.colorspace == AVCOL_SPC_BT709         ? SWS_CS_ITU709
                        : f.colorspace == AVCOL_SPC_UNSPECIFIED ? SWS_CS_DEFAULT
                                                                : static_cast<int>(f.colorspace);
      // 1 means components use the full 0 to 255; other tags, including none, are taken as limited
      // range.
      const int full = f.color_range == AVCOL_RANGE_JPEG ? 1 : 0;
      // These formats already hold RGB values, so no YUV matrix applies to them. For the rest, the
      // output is full range, and 1 << 16 is 1.0 in 16.16 fixed point, leaving contrast and
      // saturation unchanged.
      if (format != AV_PIX_FMT_RGB24 && format != AV_PIX_FMT_BGRA && format != AV_PIX_FMT_PAL8) {
        sws_setColorspaceDetails(s.scaler, sws_getCoefficients(space), full,
                                 sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
      }
      out.picture.width = f.width;
      out.picture.height = f.height;
      out.picture.rgb.resize(static_cast<size_t>(f.width) * static_cast<size_t>(f.height) * 3);
      uint8_t* planes[1] = {out.picture.rgb.data()};
      // Rows follow each other without padding: a frame 320 wide takes 960 bytes per row.
      const int strides[1] = {f.width * 3};
      sws_scale(s.scaler, f.data, f.linesize, 0, f.height, planes, strides);
      // FFmpeg's estimate from the packet and frame timestamps, which can stand in when a frame
      // has no pts of its own.
      out.pts = f.best_effort_timestamp;
      out.duration = f.pkt_duration;
      // Comes last because f refers to this same frame and its data is gone afterwards.
      av_frame_unref(s.frame);
      return true;
    }
    if (status == AVERROR_EOF) return false;
    if (status != AVERROR(EAGAIN)) {
      s.error = AvError(status);
      return false;
    }
    if (s.draining) return false;
    for (;;) {
      status = av_read_frame(s.format, s.packet);
      if (status < 0) {
        // A null packet tells the decoder that no more input follows, so it releases the frames it
        // still holds for reordering before it reports the end. The flag stops the outer loop from
        // reading again.
        s.draining = true;
        avcodec_send_packet(s.decoder, nullptr);
        break;
      }
      if (s.packet->stream_index == s.stream) {
        status = avcodec_send_packet(s.decoder, s.packet);
        av_packet_unref(s.packet);
        if (status < 0 && status != AVERROR(EAGAIN)) {
          s.error = AvError(status);
          return false;
        }
        break;
      }
      av_packet_unref(s.packet);
    }
  }
}

struct WebpReader::State {
  // The decoder reads from these bytes without copying them, so they must stay in place as long as
  // it exists. The destructor body deletes it before the members are destroyed.
  std::vector<uint8_t> bytes;
  WebPAnimDecoder* decoder = nullptr;
  WebPAnimInfo info{};
  int last = 0;
  ~State() {
    if (decoder != nullptr) WebPAnimDecoderDelete(decoder);
  }
};

WebpReader::WebpReader() : state_(std::make_unique<State>()) {}
WebpReader::~WebpReader() = default;

bool WebpReader::Open(const std::string& path, std::string& error) {
  State& s = *state_;
  std::ifstream in(path, std::ios::binary);
  s.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // The iterators bypass the stream's flags, so this catches a file that did not open. An empty
  // file passes and is refused when the decoder is created.
  if (!in.good() && !in.eof()) {
    error = path + ": cannot be read";
    return false;
  }
  WebPAnimDecoderOptions options;
  WebPAnimDecoderOptionsInit(&options);
  // Sets the byte order Next relies on, with colours not premultiplied by alpha.
  options.color_mode = MODE_RGBA;
  options.use_threads = 1;
  WebPData data{s.bytes.data(), s.bytes.size()};
  s.decoder = WebPAnimDecoderNew(&data, &options);
  if (s.decoder == nullptr || !WebPAnimDecoderGetInfo(s.decoder, &s.info)) {
    error = path + ": libwebp cannot decode it as an animation";
    return false;
  }
  return true;
}

int WebpReader::width() const {
  return static_cast<int>(state_->info.canvas_width);
}
int WebpReader::height() const {
  return static_cast<int>(state_->info.canvas_height);
}
int WebpReader::loopCount() const {
  return static_cast<int>(state_->info.loop_count);
}
int WebpReader::frameCount() const {
  return static_cast<int>(state_->info.frame_count);
}

// False means either that no frame is left or that one failed to decode; comparing the frames
// received with frameCount() tells them apart.
bool WebpReader::Next(WebpFrame& frame) {
  State& s = *state_;
  if (!WebPAnimDecoderHasMoreFrames(s.decoder)) return false;
  uint8_t* rgba = nullptr;
  int timestamp = 0;
  if (!WebPAnimDecoderGetNext(s.decoder, &rgba, &timestamp)) return false;
  // libwebp reports when a frame ends. Frames lasting 100 and 40 ms come with timestamps 100 and
  // 140, giving 0 to 100 and 100 to 140.
  frame.start = s.last;
  frame.end = timestamp;
  s.last = timestamp;
  const size_t pixels = size_t{s.info.canvas_width} * s.info.canvas_height;
  frame.picture.width = width();
  frame.picture.height = height();
  frame.picture.rgb.resize(pixels * 3);
  frame.opaque = true;
  for (size_t i = 0; i < pixels; ++i) {
    // Copied out because the canvas belongs to the decoder, which reuses it for the next frame.
    // Alpha is dropped from the picture and survives only in the opaque flag, which a single value
    // below 255 clears.
    frame.picture.rgb[i * 3] = rgba[i * 4];
    frame.picture.rgb[i * 3 + 1] = rgba[i * 4 + 1];
    frame.picture.rgb[i * 3 + 2] = rgba[i * 4 + 2];
    frame.opaque = frame.opaque && rgba[i * 4 + 3] == 255;
  }
  return true;
}

}  // namespace testsupport
