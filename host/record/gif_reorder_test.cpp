#include "host/record/gif_reorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "host/record/gif_encoder.h"
#include "testsupport/picture_reader.h"
#include "testsupport/process.h"

namespace {

using host::record::Picture;
using testsupport::TempDir;

// A DAC of 256 distinct colours.
Picture Blank() {
  Picture picture;
  for (uint32_t i = 0; i < 256; ++i)
    picture.colors[i] = (i << 16) | ((255 - i) << 8) | (i * 7 % 256);
  return picture;
}

// Noise over the rectangle in DAC indices from..from + count - 1, from a fixed seed.
Picture Noise(Picture picture, int from, int count, uint32_t seed, int left, int top, int width,
              int height) {
  for (int y = top; y < top + height; ++y) {
    for (int x = left; x < left + width; ++x) {
      seed = seed * 1103515245u + 12345u;
      picture.pixels[static_cast<size_t>(y * host::record::kWidth + x)] = static_cast<uint8_t>(
          from + static_cast<int>((seed >> 16) % static_cast<uint32_t>(count)));
    }
  }
  return picture;
}

// A recording of the pictures as the recorder streams it, before its second look.
std::vector<uint8_t> Record(const std::vector<Picture>& pictures, bool everyColor) {
  const host::record::GlobalColors global =
      host::record::FirstGlobalColors(pictures[0], everyColor);
  std::vector<uint8_t> gif;
  host::record::AppendHead(global, gif);
  host::record::FrameEncoder encoder;
  const uint16_t delays[] = {5};
  for (size_t i = 0; i < pictures.size(); ++i) {
    encoder.Encode(i == 0 ? nullptr : &pictures[i - 1], pictures[i], global, delays, gif);
  }
  gif.push_back(host::record::kTrailer);
  return gif;
}

std::vector<uint64_t> FrameHashes(const TempDir& dir, const std::string& name,
                                  const std::vector<uint8_t>& gif) {
  testsupport::WriteFile(dir / name, gif);
  testsupport::DecodedGif decoded;
  std::string error;
  EXPECT_TRUE(testsupport::ReadGif(dir / name, decoded, error)) << error;
  std::vector<uint64_t> hashes;
  for (const auto& frame : decoded.frames) hashes.push_back(frame.screenHash);
  return hashes;
}

TEST(ReorderGlobalColors, ListsTheColoursMostImagesShowFirstAndEveryFrameLooksTheSame) {
  struct Case {
    const char* name;
    std::vector<Picture> pictures;
  };
  const Picture blank = Blank();
  // The first screen shows 100 colours once; every later image shows the last 40 of them.
  std::vector<Picture> scenes{Noise(blank, 0, 100, 1, 0, 0, 320, 200)};
  for (uint32_t i = 0; i < 6; ++i) {
    scenes.push_back(Noise(scenes.back(), 60, 40, 2 + i, 40, 40, 100, 60));
  }
  // The first image shows two colours in noise that fills the dictionary many times; the later
  // ones show 60 others, more often: its two colours go down the table, past those, and its codes
  // widen from 2 to 6 bits, too wide for its strings to keep their codes.
  std::vector<Picture> widening{Noise(blank, 0, 2, 9, 0, 0, 320, 200)};
  for (uint32_t i = 0; i < 10; ++i) {
    widening.push_back(Noise(widening.back(), 70, 60, 10 + i, 0, 100, 320, 100));
  }
  // The first screen shows every colour of its DAC; then the DAC changes for good, and every
  // later image needs a local table of 40 of the new colours. Those go into the global table,
  // and the first image takes a local table of its own.
  Picture evening = blank;
  for (uint32_t i = 0; i < 256; ++i) evening.colors[i] = (i << 16) | (i << 8) | (255 - i);
  std::vector<Picture> repainted{Noise(blank, 0, 256, 21, 0, 0, 320, 200)};
  evening.pixels = repainted.back().pixels;
  repainted.push_back(evening);
  for (uint32_t i = 0; i < 10; ++i) {
    repainted.push_back(Noise(repainted.back(), 0, 40, 22 + i, 100, 50, 80, 60));
  }
  const std::vector<Case> cases = {
      {"colours the first screen shows once", scenes},
      {"an image whose codes widen past its strings", widening},
      {"a DAC that changes for good after the first screen", repainted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> streamed = Record(c.pictures, true);
    std::vector<uint8_t> reordered;
    ASSERT_TRUE(host::record::ReorderGlobalColors(streamed, reordered, 2));
    EXPECT_LT(reordered.size(), streamed.size());
    TempDir dir;
    const auto before = FrameHashes(dir, "streamed.gif", streamed);
    const auto after = FrameHashes(dir, "reordered.gif", reordered);
    ASSERT_EQ(before.size(), c.pictures.size());
    EXPECT_EQ(after, before);
  }
  // The 40 colours every image shows lead the table.
  std::vector<uint8_t> reordered;
  ASSERT_TRUE(host::record::ReorderGlobalColors(Record(scenes, true), reordered, 0));
  for (size_t entry = 0; entry < 40; ++entry) {
    const uint8_t red = reordered[13 + 3 * entry];  // the DAC index, as Blank() made it
    EXPECT_GE(red, 60) << "entry " << entry;
    EXPECT_LT(red, 100) << "entry " << entry;
  }
}

TEST(ReorderGlobalColors, LeavesWhatIsNotSuchARecordingOrWouldNotShrink) {
  const Picture blank = Blank();
  const std::vector<uint8_t> recording = Record(
      {Noise(blank, 0, 100, 1, 0, 0, 320, 200), Noise(blank, 0, 100, 2, 0, 0, 320, 200)}, true);
  std::vector<uint8_t> truncated(recording.begin(), recording.begin() + recording.size() / 2);
  std::vector<uint8_t> older = recording;
  older[4] = '7';  // GIF87a
  std::vector<uint8_t> smallTable = recording;
  smallTable[10] = 0xF0;  // a global table of 2 entries
  // The first image's first sub-block all ones: codes past any the dictionary holds. Its data
  // start after the head (13 + 768 + 19 bytes), the control extension (8), the image's
  // descriptor (10), its minimum code size and the sub-block's length.
  std::vector<uint8_t> badCodes = recording;
  const size_t firstBlock = 13 + 768 + 19 + 8 + 10 + 1;
  std::fill_n(badCodes.begin() + firstBlock + 1, badCodes[firstBlock], 0xFF);
  // Images that show every colour once each: no order is better than another.
  const std::vector<uint8_t> even = Record({Blank()}, true);
  struct Case {
    const char* name;
    std::vector<uint8_t> gif;
  };
  const std::vector<Case> cases = {
      {"nothing", {}},
      {"a recording cut in two", truncated},
      {"another GIF version", older},
      {"a global table of another size", smallTable},
      {"codes that break the rules", badCodes},
      {"a table already in its order", even},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> out;
    EXPECT_FALSE(host::record::ReorderGlobalColors(c.gif, out, 1));
  }
}

}  // namespace
