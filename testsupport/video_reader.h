// Reads the recordings of the other formats back into plain pixels with the formats' own
// decoders: video through FFmpeg's (libavformat, libavcodec, colours through libswscale as the
// stream is tagged), animated WebP through libwebp's WebPAnimDecoder. Tests compare them with
// the frames of a GIF recording of the same run by what a viewer shows.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "testsupport/picture_reader.h"

namespace testsupport {

struct VideoInfo {
  std::string
      container;      // FFmpeg's name of the demuxer: "mov,mp4,m4a,3gp,3g2,mj2", "matroska,webm"
  std::string codec;  // "h264", "vp9"
  std::string pixelFormat;  // "yuv444p"
  std::string profile;      // "High 4:4:4 Predictive", "Profile 1"
  int width = 0;
  int height = 0;
  int sarNum = 0, sarDen = 1;                // the sample aspect ratio (0/1 when unknown)
  int64_t timeBaseNum = 0, timeBaseDen = 1;  // the unit of the frames' pts, in seconds
  std::string colorSpace;                    // "bt709", "unknown"
  std::string colorRange;                    // "tv", "pc", "unknown"
};

struct VideoFrame {
  int64_t pts = 0;       // in the time base
  int64_t duration = 0;  // in the time base, 0 when the file does not say
  RgbPicture picture;
};

// One video file's frames, in the order they are shown.
class VideoReader {
 public:
  VideoReader();
  ~VideoReader();
  VideoReader(const VideoReader&) = delete;
  VideoReader& operator=(const VideoReader&) = delete;

  // False, with FFmpeg's reason in error, when the file is no video it can decode.
  bool Open(const std::string& path, std::string& error);
  const VideoInfo& info() const;
  // The next frame; false at the end, or on an error, which error() then tells.
  bool Next(VideoFrame& frame);
  const std::string& error() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// A video stream's packets as stored, in decode order, in the stream's time base.
struct VideoPacket {
  int64_t pts = 0;
  int64_t dts = 0;
  bool key = false;
};

// False, with FFmpeg's reason in error, when the file holds no video stream to read.
bool ReadVideoPackets(const std::string& path, std::vector<VideoPacket>& packets,
                      std::string& error);

struct WebpFrame {
  int start = 0;  // milliseconds
  int end = 0;
  RgbPicture picture;  // the canvas after this frame
  bool opaque = true;  // every pixel of the canvas fully opaque
};

// One animated WebP's frames as WebPAnimDecoder composes them.
class WebpReader {
 public:
  WebpReader();
  ~WebpReader();
  WebpReader(const WebpReader&) = delete;
  WebpReader& operator=(const WebpReader&) = delete;

  bool Open(const std::string& path, std::string& error);
  int width() const;
  int height() const;
  int loopCount() const;
  int frameCount() const;
  bool Next(WebpFrame& frame);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace testsupport
