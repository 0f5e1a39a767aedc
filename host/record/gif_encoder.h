// The bytes of a GIF89a recording of the PC's screen, without giflib: the file's head, and the
// images that take a viewer from one screen to the next in as few bytes as GIF allows (only the
// rectangle that changed, unchanged pixels as the transparent index, the smallest colour table
// that holds the colours written). Pure computation: the recorder runs it on its workers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace host::record {

using Rgb = uint32_t;  // 0xRRGGBB, 8 bits a component
using Colors = std::array<Rgb, 256>;

constexpr int kWidth = 320;
constexpr int kHeight = 200;

// One screen of the recording: mode 13h's pixels and the colours the DAC gave them.
struct Picture {
  std::vector<uint8_t> pixels = std::vector<uint8_t>(kWidth * kHeight);
  Colors colors{};
};

// The colours of the DAC as a viewer sees them: each 6-bit component widened to 8 bits.
Colors ColorsOfDac(const uint8_t* dac);

// Whether two screens hold the same pixels. The web's C library compares a byte at a time, and
// the show's thread compares every tick's screen with the last one.
bool SamePixels(const uint8_t* a, const uint8_t* b);

// The file's global colour table. Its first `size` entries hold distinct colours, the most used
// first, so that an image that uses only a few of them needs narrower codes; the entries past
// them are free. A recording into a file gives free entries to colours as the show first shows
// them (NewColors), writing the head's table again before the first image that uses them: no
// image written before refers to an entry that was free.
struct GlobalColors {
  Colors colors{};
  int size = 0;
  // The entry of color, -1 when the table holds none.
  int Find(Rgb color) const;
  // Appends color (not yet held) at entry size.
  void Append(Rgb color);

 private:
  std::vector<uint32_t> sorted_;  // color << 8 | entry, in order
};

// The first screen's table: the colours it shows, the most used first and, with everyColor,
// then the DAC's other colours (a recording whose head cannot be written again).
GlobalColors FirstGlobalColors(const Picture& first, bool everyColor);

// The DAC indices whose colours the table does not hold, as colour << 8 | index, in order.
std::vector<uint32_t> MissingFromTable(const GlobalColors& global, const Colors& dac);

// The colours of missing (MissingFromTable for now's DAC) that `now` shows, the most used first.
// With held (a screen of the same DAC whose every colour shown the table holds), only the pixels
// that differ from it are looked at, but every pixel is counted.
std::vector<Rgb> NewColors(std::span<const uint32_t> missing, const Picture& now,
                           const Picture* held);

// Where the head's global table lies in the file.
constexpr size_t kGlobalTableOffset = 13;

// LZW compression as GIF stores an image: the minimum code size, then sub-blocks of at most 255
// bytes and the empty block that ends them. Where alternates[i] differs from values[i], either
// may be written (a pixel that looks the same both ways); the compressor takes the one that
// makes its current string longer.
class LzwCompressor {
 public:
  // Runs of runValue (-1: none), which an image of few changes holds long, cost no more than
  // one pixel.
  void Compress(const uint8_t* values, const uint8_t* alternates, size_t count, int minCodeSize,
                std::vector<uint8_t>& out, int runValue = -1);

 private:
  // The dictionary, open-addressed: each slot holds (string << 8 | value) << 12 | code of the
  // string that extends `string` by `value`, 0 when empty (no code is 0). 8192 slots for at
  // most 4096 strings: 32 KB, which stays in the core's first caches.
  static constexpr int kSlotBits = 13;
  std::vector<uint32_t> slots_ = std::vector<uint32_t>(size_t{1} << kSlotBits, 0);
  // For each code, the length of the run of runValue it stands for (0: none); for each length,
  // the run's code.
  std::vector<uint16_t> runOf_ = std::vector<uint16_t>(4096, 0);
  std::vector<uint16_t> runCode_ = std::vector<uint16_t>(4097, 0);
};

// The file's head: signature, logical screen of 320 x 200 (times the scale: each of the PC's
// pixels a block of scaleX x scaleY) with the global colour table, and the NETSCAPE2.0 extension
// that loops the animation for ever.
void AppendHead(const GlobalColors& global, std::vector<uint8_t>& out, int scaleX = 1,
                int scaleY = 1);

// The end of the file.
constexpr uint8_t kTrailer = 0x3B;

// Encodes the images that take a viewer from `before` (null: nothing shown yet) to `now`: the
// first stands for delays[0] centiseconds, each further one (a single transparent pixel) for the
// next delay. Keeps its working memory from one frame to the next; one per thread. At a scale
// other than 1 x 1 each of the PC's pixels is a block of scaleX x scaleY in the images.
class FrameEncoder {
 public:
  explicit FrameEncoder(int scaleX = 1, int scaleY = 1) : scaleX_(scaleX), scaleY_(scaleY) {}
  void Encode(const Picture* before, const Picture& now, const GlobalColors& global,
              std::span<const uint16_t> delays, std::vector<uint8_t>& out);

 private:
  struct Rect {
    int left = 0, top = 0, width = 0, height = 0;
  };
  // A colour table for the image and, for each DAC index, the table's index of its colour (-1:
  // none); transparent is the table's index for an unchanged pixel, -1 when there is none; bits
  // the width of the image's indices (its LZW alphabet).
  struct Table {
    std::vector<Rgb> colors;  // empty: the global table
    std::array<int, 256> indexOf{};
    int transparent = -1;
    int bits = 8;
  };

  Rect FindChanges(const Picture* before, const Picture& now);
  bool GlobalTable(const GlobalColors& global, const Picture& now, bool needTransparent,
                   Table& table);
  void LocalTable(const Picture& now, bool needTransparent, Table& table);
  // The indices of rect through table, an unchanged pixel see-through first and in its own colour
  // second, and how often each way changes index from one pixel to the next; false when a pixel
  // has no index in the table.
  bool FillIndices(const Rect& rect, const Picture& now, const Table& table);
  // Appends one image of rect through table from the indices filled. An unchanged pixel is
  // written see-through or in its own colour, seeThroughFirst telling which the compressor tries
  // first.
  void AppendImage(const Rect& rect, const Table& table, bool seeThroughFirst, uint16_t delay,
                   std::vector<uint8_t>& out);

  std::vector<uint8_t> changed_ = std::vector<uint8_t>(kWidth * kHeight);
  std::array<bool, 256> used_{};  // DAC indices of the changed pixels
  size_t changedCount_ = 0;
  size_t seeThroughBreaks_ = 0, ownBreaks_ = 0;
  std::vector<uint8_t> values_, alternates_, candidate_;
  std::vector<uint8_t> scaledFirst_, scaledSecond_;  // the indices in blocks, at a scale
  int scaleX_ = 1;
  int scaleY_ = 1;
  LzwCompressor lzw_;
};

}  // namespace host::record
