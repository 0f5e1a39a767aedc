// The formats a recording's name chooses, and which of them this build writes: CMake defines
// CARTOON_RECORD_WEBP where it built the WebP recorder's module (libwebp's animation encoder) and
// CARTOON_RECORD_VIDEO where it built the video recorder's (FFmpeg's libavformat and libavcodec).
// A module is loaded only when its format is asked for; one that cannot be loaded leaves its
// format unwritten, as a build without its library has it.
#include <cctype>
#include <string>
#include <string_view>

#include "host/display.h"
#include "recorders.h"
#if defined(CARTOON_RECORD_WEBP) || defined(CARTOON_RECORD_VIDEO)
#include "host/module.h"
#else
namespace host::modules {
struct Table;  // none in this build
}
#endif

namespace host {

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

namespace {

#if defined(CARTOON_RECORD_WEBP) || defined(CARTOON_RECORD_VIDEO)
// The module file, or null with why it cannot write (what it writes), as the end of a sentence.
const modules::Table* Writer(const char* file, const char* writes, std::string& missing) {
  std::string error;
  const modules::Table* table = modules::Load(file, error);
  if (table != nullptr && table->startRecorder == nullptr) {
    table = nullptr;
    error = std::string(file) + " records nothing";
  }
  if (table == nullptr) {
    missing = std::string("it cannot load ") + file + ", which writes " + writes + ": " + error;
  }
  return table;
}
#endif

// The module that writes format; null for a GIF, written here, or with missing set to why this
// build cannot write it.
const modules::Table* WriterOf(RecordingFormat format, std::string& missing) {
  switch (format) {
    case RecordingFormat::kGif:
      return nullptr;
    case RecordingFormat::kWebp:
#if defined(CARTOON_RECORD_WEBP)
      return Writer("cartoon-webp.so", "WebP", missing);
#elif defined(__EMSCRIPTEN__)
      missing = "the web build writes GIF alone";
#else
      missing = "it was built without libwebp, which writes WebP";
#endif
      return nullptr;
    case RecordingFormat::kMp4:
    case RecordingFormat::kWebm:
#if defined(CARTOON_RECORD_VIDEO)
      return Writer("cartoon-video.so", "video", missing);
#elif defined(__EMSCRIPTEN__)
      missing = "the web build writes GIF alone";
#else
      missing = "it was built without FFmpeg (libavformat and libavcodec), which writes video";
#endif
      return nullptr;
  }
  return nullptr;
}

}  // namespace

std::string RecordingFormatMissing(RecordingFormat format) {
  std::string missing;
  WriterOf(format, missing);
  return missing;
}

namespace record {

std::unique_ptr<Recorder> StartOtherRecorder(const std::string& path,
                                             const std::vector<std::string>& readFiles,
                                             RecordingFormat format, RecordingScale scale,
                                             std::string& error) {
  std::string missing;
  const modules::Table* writer = WriterOf(format, missing);
  if (writer == nullptr) {
    error = "this build cannot write it: " + (missing.empty() ? "no recorder writes it" : missing);
    return nullptr;
  }
#if defined(CARTOON_RECORD_WEBP) || defined(CARTOON_RECORD_VIDEO)
  return writer->startRecorder(path, readFiles, format, scale, error);
#else
  (void)path;
  (void)readFiles;
  (void)scale;
  error = "no recorder writes it";
  return nullptr;
#endif
}

}  // namespace record

}  // namespace host
