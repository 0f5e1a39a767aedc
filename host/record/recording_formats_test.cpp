// The format a recording's name asks for, and which of them this build writes.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/display.h"

namespace {

using host::RecordingFormat;

TEST(RecordingFormat, IsTheExtensionOfTheLastNameLetterCaseAside) {
  const std::vector<std::pair<std::string, std::optional<RecordingFormat>>> cases = {
      {"show.gif", RecordingFormat::kGif},
      {"SHOW.GIF", RecordingFormat::kGif},
      {"show.webp", RecordingFormat::kWebp},
      {"dir/Show.WebP", RecordingFormat::kWebp},
      {"show.mp4", RecordingFormat::kMp4},
      {"/tmp/show.MP4", RecordingFormat::kMp4},
      {"show.webm", RecordingFormat::kWebm},
      {"show.tar.WEBM", RecordingFormat::kWebm},
      // A name without an extension is a GIF, as a device or a pipe always was.
      {"/dev/stdout", RecordingFormat::kGif},
      {"show", RecordingFormat::kGif},
      {".webm", RecordingFormat::kGif},
      {"dir.mp4/show", RecordingFormat::kGif},
      {"show.avi", std::nullopt},
      {"show.mp4.part", std::nullopt},
      {"show.", std::nullopt},
      {"data.qpk", std::nullopt},
      {"show.gif ", std::nullopt},
  };
  for (const auto& [path, expected] : cases) {
    EXPECT_EQ(host::RecordingFormatOf(path), expected) << path;
  }
  EXPECT_STREQ(host::kRecordingExtensions, ".gif, .webp, .mp4 or .webm");
}

TEST(RecordingFormat, AGifIsWrittenByEveryBuild) {
  EXPECT_EQ(host::RecordingFormatMissing(RecordingFormat::kGif), "");
}

}  // namespace
