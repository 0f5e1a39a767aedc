// The recorders of the formats other than GIF, each in a file of its own and a module of its own:
// webp_recorder.cpp (libwebp) in cartoon-webp.so and video_recorder.cpp (FFmpeg) in
// cartoon-video.so, which formats.cpp loads when their format is asked for. A build without their
// library, or whose module cannot be loaded, has formats.cpp refuse them instead, as
// RecordingFormatMissing says. What they share with the GIF's recorder is in read_files.cpp.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/display.h"

namespace host::record {

// The path as it resolves: through every link, and for a file not yet there, its directory's.
std::string Resolved(const std::string& path);

// The file a recording goes to, opened as the show starts.
struct Target {
  int fd = -1;
  bool regular = false;  // a regular file: emptied, and seekable; else a pipe or a device
  bool created = false;  // made by the opening: removed again if the recording cannot start
  std::string resolved;  // the path with its links followed
};

// Opens path for writing as a recording: created when missing, without truncating first, so that
// a file of readFiles (the same file, or the same path once resolved) is refused untouched, named
// in error, and what was created for it goes again. A regular file is then emptied. False with
// error set. The GIF's recorder and the video's share it.
bool OpenTarget(const std::string& path, const std::vector<std::string>& readFiles, Target& target,
                std::string& error);

// As host::StartRecorder, for a format other than GIF.
std::unique_ptr<Recorder> StartOtherRecorder(const std::string& path,
                                             const std::vector<std::string>& readFiles,
                                             RecordingFormat format, RecordingScale scale,
                                             std::string& error);

std::unique_ptr<Recorder> StartWebpRecorder(const std::string& path,
                                            const std::vector<std::string>& readFiles,
                                            RecordingScale scale, std::string& error);
// format: kMp4 or kWebm.
std::unique_ptr<Recorder> StartVideoRecorder(const std::string& path,
                                             const std::vector<std::string>& readFiles,
                                             RecordingFormat format, RecordingScale scale,
                                             std::string& error);

}  // namespace host::record
