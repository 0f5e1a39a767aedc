/*
 * Checks the RGB file writer against real files in a temporary directory: what it writes decodes
 * to the same pixels, an existing file is kept or replaced as asked, and failures give a reason.
 */
#include "host/picture/png_writer.h"

#include <gtest/gtest.h>

#include "testsupport/picture_reader.h"
#include "testsupport/process.h"

namespace {

using testsupport::ReadPng;
using testsupport::RgbPicture;
using testsupport::TempDir;

// Makes each colour channel depend on the position differently, so swapped channels, rows or
// columns show up. In the 7 x 3 picture the last pixel is 240, 180, 247; in larger ones the values
// wrap at 256.
std::vector<uint8_t> Gradient(int width, int height) {
  std::vector<uint8_t> rgb;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      rgb.push_back(static_cast<uint8_t>(x * 40));
      rgb.push_back(static_cast<uint8_t>(y * 90));
      rgb.push_back(static_cast<uint8_t>(255 - x - y));
    }
  }
  return rgb;
}

TEST(PngWriter, WritesPixelsThatDecodeToTheSamePicture) {
  TempDir dir;
  const auto rgb = Gradient(7, 3);
  std::string error;
  ASSERT_TRUE(host::picture::WritePng(dir / "a.png", 7, 3, rgb.data(), error)) << error;
  RgbPicture picture;
  ASSERT_TRUE(ReadPng(dir / "a.png", picture));
  EXPECT_EQ(picture.width, 7);
  EXPECT_EQ(picture.height, 3);
  EXPECT_EQ(picture.rgb, rgb);
}

TEST(PngWriter, ReplacesAFileUnlessAskedToKeepIt) {
  TempDir dir;
  const auto rgb = Gradient(2, 2);
  testsupport::WriteFile(dir / "a.png", std::string("keep me"));
  std::string error;
  // The refusal must leave the old contents as they were, not only return false.
  EXPECT_FALSE(host::picture::WritePng(dir / "a.png", 2, 2, rgb.data(), error, /*exclusive=*/true));
  EXPECT_FALSE(error.empty());
  const auto kept = testsupport::ReadFile(dir / "a.png");
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "keep me");

  EXPECT_TRUE(host::picture::WritePng(dir / "a.png", 2, 2, rgb.data(), error, /*exclusive=*/false));
  RgbPicture picture;
  EXPECT_TRUE(ReadPng(dir / "a.png", picture));
}

TEST(PngWriter, FailsWithAReasonAndNoFileWhereItCannotWrite) {
  TempDir dir;
  const auto rgb = Gradient(2, 2);
  std::string error;
  // The directory "missing" is never created, so there is nowhere to put the file.
  EXPECT_FALSE(host::picture::WritePng(dir / "missing/a.png", 2, 2, rgb.data(), error));
  EXPECT_FALSE(error.empty());
  // A full device: the file opens, the writes fail.
  error.clear();
  // Only the amount of data matters here: 270000 bytes before compression.
  const auto big = Gradient(300, 300);
  EXPECT_FALSE(host::picture::WritePng("/dev/full", 300, 300, big.data(), error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
