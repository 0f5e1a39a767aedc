// The formats a recording's name chooses, and which of them this build writes: CMake defines
// CARTOON_RECORD_WEBP where it found libwebp's animation encoder and CARTOON_RECORD_VIDEO where it
// found FFmpeg's libavformat and libavcodec.
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/display.h"
#include "recorders.h"

namespace host {

namespace record {

std::string Resolved(const std::string& path) {
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    std::string resolved(real);
    std::free(real);
    return resolved;
  }
  const size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (char* real = ::realpath(directory.c_str(), nullptr)) {
    std::string resolved = std::string(real) + "/" + name;
    std::free(real);
    return resolved;
  }
  return path;
}

}  // namespace record

bool NamesAReadFile(const std::string& path, const std::vector<std::string>& readFiles) {
  struct stat target {};
  const bool exists = ::stat(path.c_str(), &target) == 0;
  const std::string resolved = record::Resolved(path);
  for (const std::string& read : readFiles) {
    struct stat input {};
    const bool sameFile = exists && ::stat(read.c_str(), &input) == 0 &&
                          input.st_dev == target.st_dev && input.st_ino == target.st_ino;
    if (sameFile || record::Resolved(read) == resolved) return true;
  }
  return false;
}

const char kRecordingExtensions[] = ".gif, .webp, .mp4 or .webm";

std::optional<RecordingFormat> RecordingFormatOf(std::string_view path) {
  const size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  // A name's leading dot hides it; it starts no extension.
  if (dot == std::string_view::npos || dot == 0) return RecordingFormat::kGif;
  std::string extension(name.substr(dot + 1));
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == "gif") return RecordingFormat::kGif;
  if (extension == "webp") return RecordingFormat::kWebp;
  if (extension == "mp4") return RecordingFormat::kMp4;
  if (extension == "webm") return RecordingFormat::kWebm;
  return std::nullopt;
}

std::string RecordingFormatMissing(RecordingFormat format) {
  switch (format) {
    case RecordingFormat::kGif:
      return "";
    case RecordingFormat::kWebp:
#if defined(CARTOON_RECORD_WEBP)
      return "";
#elif defined(__EMSCRIPTEN__)
      return "the web build writes GIF alone";
#else
      return "it was built without libwebp, which writes WebP";
#endif
    case RecordingFormat::kMp4:
    case RecordingFormat::kWebm:
#if defined(CARTOON_RECORD_VIDEO)
      if (record::StartVideoRecorder != nullptr) return "";
      return "this program was linked without the video recorder";
#elif defined(__EMSCRIPTEN__)
      return "the web build writes GIF alone";
#else
      return "it was built without FFmpeg (libavformat and libavcodec), which writes video";
#endif
  }
  return "";
}

namespace record {

std::unique_ptr<Recorder> StartOtherRecorder(const std::string& path,
                                             const std::vector<std::string>& readFiles,
                                             RecordingFormat format, RecordingScale scale,
                                             std::string& error) {
  const std::string missing = RecordingFormatMissing(format);
  if (!missing.empty()) {
    error = "this build cannot write it: " + missing;
    return nullptr;
  }
#if defined(CARTOON_RECORD_WEBP)
  if (format == RecordingFormat::kWebp) return StartWebpRecorder(path, readFiles, scale, error);
#endif
#if defined(CARTOON_RECORD_VIDEO)
  if (format == RecordingFormat::kMp4 || format == RecordingFormat::kWebm) {
    return StartVideoRecorder(path, readFiles, format, scale, error);
  }
#endif
  (void)path;
  (void)readFiles;
  (void)scale;
  error = "no recorder writes it";
  return nullptr;
}

}  // namespace record

}  // namespace host
