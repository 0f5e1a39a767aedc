// The recorders of the formats other than GIF, each in a file of its own and a module of its own:
// webp_recorder.cpp (libwebp) in cartoon-webp.so and video_recorder.cpp (FFmpeg) in
// cartoon-video.so, which formats.cpp loads when their format is asked for. A build without their
// library, or whose module cannot be loaded, has formats.cpp refuse them instead, as
// RecordingFormatMissing says.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/display.h"

namespace host::record {

// The path as it resolves: through every link, and for a file not yet there, its directory's.
std::string Resolved(const std::string& path);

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
