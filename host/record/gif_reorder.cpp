#include "host/record/gif_reorder.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <numeric>
#include <system_error>
#include <thread>

#include "host/record/gif_codes.h"
#include "host/record/gif_encoder.h"

namespace host::record {

namespace {

// After the signature and the logical screen's descriptor, the global table of 256 entries.
constexpr size_t kTableAt = kGlobalTableOffset;
constexpr size_t kTableBytes = 768;

// One image of the recording, as found in it.
struct Image {
  bool local = false;
  bool seeThrough = false;   // its control extension names a transparent index
  int transparent = 0;       // that index
  size_t transparentAt = 0;  // where the control extension holds it
  size_t pixels = 0;         // width x height
  size_t dataAt = 0;         // the minimum code size, then the sub-blocks
  size_t dataEnd = 0;        // after the empty block
  int minCodeSize = 0;
  std::vector<uint8_t> codes;       // the sub-blocks' data, joined
  std::array<bool, 256> shows{};    // the entries it writes, the transparent one aside
  std::vector<uint8_t> renumbered;  // its new data, from the minimum code size on
  int newTransparent = 0;
  bool failed = false;
};

// Runs work(i) for every i below count, on up to `threads` threads besides the caller's.
template <typename Work>
void ForEach(size_t count, unsigned threads, Work&& work) {
  std::atomic<size_t> next{0};
  auto run = [&] {
    for (size_t i = next++; i < count; i = next++) work(i);
  };
  std::vector<std::thread> helpers;
  try {
    for (unsigned i = 0; i < threads && i + 1 < count; ++i) helpers.emplace_back(run);
  } catch (const std::system_error&) {
    // Fewer threads than asked for (none in a build without them): the caller does the rest.
  }
  run();
  for (std::thread& helper : helpers) helper.join();
}

// Skips sub-blocks from at to after the empty one, appending their data to joined when given.
bool ReadSubBlocks(std::span<const uint8_t> gif, size_t& at, std::vector<uint8_t>* joined) {
  for (;;) {
    if (at >= gif.size()) return false;
    const size_t length = gif[at++];
    if (length == 0) return true;
    if (gif.size() - at < length) return false;
    if (joined != nullptr)
      joined->insert(joined->end(), gif.begin() + at, gif.begin() + at + length);
    at += length;
  }
}

bool FindImages(std::span<const uint8_t> gif, std::vector<Image>& images) {
  if (gif.size() < kTableAt + kTableBytes || std::memcmp(gif.data(), "GIF89a", 6) != 0 ||
      gif[10] != 0xF7) {
    return false;
  }
  size_t at = kTableAt + kTableBytes;
  Image next;
  while (at < gif.size()) {
    const uint8_t introducer = gif[at];
    if (introducer == 0x3B) return true;
    if (introducer == 0x21) {
      if (gif.size() - at < 3) return false;
      if (gif[at + 1] == 0xF9 && gif[at + 2] == 4) {
        if (gif.size() - at < 8) return false;
        next.seeThrough = (gif[at + 3] & 1) != 0;
        next.transparent = gif[at + 6];
        next.transparentAt = at + 6;
      }
      at += 2;
      if (!ReadSubBlocks(gif, at, nullptr)) return false;
      continue;
    }
    if (introducer != 0x2C || gif.size() - at < 11) return false;
    const size_t width = gif[at + 5] | size_t{gif[at + 6]} << 8;
    const size_t height = gif[at + 7] | size_t{gif[at + 8]} << 8;
    const uint8_t packed = gif[at + 9];
    at += 10;
    next.local = (packed & 0x80) != 0;
    if (next.local) at += 3 * (size_t{2} << (packed & 7));
    if (at >= gif.size()) return false;
    next.pixels = width * height;
    next.dataAt = at;
    next.minCodeSize = gif[at++];
    if (next.minCodeSize < 2 || next.minCodeSize > 8) return false;
    const size_t blocks = at;
    if (!ReadSubBlocks(gif, at, nullptr)) return false;
    if (!next.local) {
      next.codes.reserve(at - blocks);
      size_t again = blocks;
      ReadSubBlocks(gif, again, &next.codes);
    }
    next.dataEnd = at;
    images.push_back(std::move(next));
    next = Image{};
  }
  return false;
}

// Reads an image's codes as FrameEncoder writes them, widening as the decoder does: on(code,
// entry) for each code, entry being the number of the dictionary entry the code begins (0 for
// the clear and end codes, and once the dictionary is full). False when the codes break GIF's
// rules, end without the end code, or on returns false.
template <typename OnCode>
[[gnu::always_inline]] inline bool WalkCodes(const Image& image, OnCode&& on) {
  const uint32_t clear = 1u << image.minCodeSize;
  const uint32_t end = clear + 1;
  CodeReader reader(image.codes.data(), image.codes.size());
  CodeCounter codes(image.minCodeSize);
  for (;;) {
    uint32_t code;
    if (!reader.Get(codes.size(), code)) return false;
    if (code == clear) {
      codes.Clear();
      if (!on(code, 0u)) return false;
      continue;
    }
    if (code == end) return on(code, 0u);
    if (code >= codes.next() || codes.full()) return false;
    if (!on(code, codes.next())) return false;
    codes.Count();
  }
}

// The image's codes numbered again: entry e of the old table is renumber[e] (renumber[e] <
// 2^newMinCodeSize), and strings keep their order. False where the new dictionary would fill up
// before the old one clears (a wider alphabet leaves fewer codes for strings).
bool Renumber(const Image& image, const std::array<uint8_t, 256>& renumber, int newMinCodeSize,
              std::vector<uint8_t>& out) {
  const uint32_t clear = 1u << image.minCodeSize;
  const uint32_t end = clear + 1;
  const uint32_t newClear = 1u << newMinCodeSize;
  const uint32_t newEnd = newClear + 1;
  CodeWriter writer(newMinCodeSize, out);
  CodeCounter codes(newMinCodeSize);
  const bool walked = WalkCodes(
      image, [&](uint32_t code, uint32_t) __attribute__((always_inline)) {
        if (code == clear || code == end) {
          writer.Put(code == clear ? newClear : newEnd, codes.size());
          codes.Clear();
          return true;
        }
        if (codes.full()) return false;
        writer.Put(code < clear ? renumber[code] : code - (end + 1) + (newEnd + 1), codes.size());
        codes.Count();
        return true;
      });
  writer.Close();
  return walked;
}

// The image's indices, decoded; false when they are not as many as its pixels.
bool Decode(const Image& image, std::vector<uint8_t>& indices) {
  const uint32_t clear = 1u << image.minCodeSize;
  const uint32_t end = clear + 1;
  // Each entry: the one it extends, its last index, its first, its length.
  std::array<uint16_t, kMaxCode + 1> prefix{};
  std::array<uint8_t, kMaxCode + 1> last{}, first{};
  std::array<uint16_t, kMaxCode + 1> length{};
  for (uint32_t i = 0; i < clear; ++i) {
    last[i] = first[i] = static_cast<uint8_t>(i);
    length[i] = 1;
  }
  indices.clear();
  uint32_t pending = 0;  // the entry whose last index the next code gives
  const bool walked = WalkCodes(image, [&](uint32_t code, uint32_t entry) {
    if (code == clear || code == end) {
      pending = 0;
      return true;
    }
    if (pending != 0) last[pending] = first[code];
    if (indices.size() + length[code] > image.pixels) return false;
    indices.resize(indices.size() + length[code]);
    size_t at = indices.size();
    for (uint32_t c = code;; c = prefix[c]) {
      indices[--at] = last[c];
      if (length[c] == 1) break;
    }
    pending = entry;
    if (entry != 0) {
      prefix[entry] = static_cast<uint16_t>(code);
      first[entry] = first[code];
      length[entry] = static_cast<uint16_t>(length[code] + 1);
    }
    return true;
  });
  return walked && indices.size() == image.pixels;
}

// Bits of the indices 0 to highest, at least GIF's smallest code size of 2.
int CodeSizeFor(int highest) {
  int bits = 2;
  while ((1 << bits) <= highest) ++bits;
  return bits;
}

}  // namespace

bool ReorderGlobalColors(std::span<const uint8_t> gif, std::vector<uint8_t>& out,
                         unsigned threads) {
  std::vector<Image> images;
  if (!FindImages(gif, images)) return false;
  // The entries each image shows: every index an image holds is written as a single index
  // somewhere in its codes, before any string that holds it.
  ForEach(images.size(), threads, [&images](size_t i) {
    Image& image = images[i];
    if (image.local) return;
    const uint32_t clear = 1u << image.minCodeSize;
    image.failed = !WalkCodes(
        image, [&image, clear ](uint32_t code, uint32_t) __attribute__((always_inline)) {
          if (code < clear) image.shows[code] = true;
          return true;
        });
    if (image.seeThrough) image.shows[static_cast<size_t>(image.transparent)] = false;
  });
  // How many images show each entry.
  std::array<uint32_t, 256> shownBy{};
  for (const Image& image : images) {
    if (image.failed) return false;
    for (size_t i = 0; i < 256; ++i) shownBy[i] += image.shows[i] ? 1 : 0;
  }
  std::array<uint8_t, 256> order;
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&shownBy](uint8_t a, uint8_t b) { return shownBy[a] > shownBy[b]; });
  std::array<uint8_t, 256> place;
  for (size_t i = 0; i < 256; ++i) place[order[i]] = static_cast<uint8_t>(i);

  ForEach(images.size(), threads, [&images, &place](size_t i) {
    Image& image = images[i];
    if (image.local) return;
    // The entries the image shows take their new places; the transparent index the lowest place
    // none of them takes.
    std::array<uint8_t, 256> renumber = place;
    int highest = 0;
    std::array<bool, 256> taken{};
    for (size_t e = 0; e < 256; ++e) {
      if (!image.shows[e]) continue;
      taken[place[e]] = true;
      highest = std::max<int>(highest, place[e]);
    }
    if (image.seeThrough) {
      const auto transparent =
          static_cast<int>(std::find(taken.begin(), taken.end(), false) - taken.begin());
      if (transparent == 256) {
        image.failed = true;
        return;
      }
      renumber[static_cast<size_t>(image.transparent)] = static_cast<uint8_t>(transparent);
      image.newTransparent = transparent;
      highest = std::max(highest, transparent);
    }
    const int minCodeSize = CodeSizeFor(highest);
    image.renumbered.reserve(image.codes.size() + image.codes.size() / 64 + 16);
    if (!Renumber(image, renumber, minCodeSize, image.renumbered)) {
      // A wider alphabet than before left too few codes for its strings: compressed again.
      image.renumbered.clear();
      std::vector<uint8_t> indices;
      if (!Decode(image, indices)) {
        image.failed = true;
        return;
      }
      for (uint8_t& index : indices) index = renumber[index];
      LzwCompressor().Compress(indices.data(), indices.data(), indices.size(), minCodeSize,
                               image.renumbered);
    }
  });

  out.clear();
  out.reserve(gif.size());
  out.insert(out.end(), gif.begin(), gif.begin() + kTableAt);
  for (size_t i = 0; i < 256; ++i) {
    const uint8_t* entry = gif.data() + kTableAt + 3 * order[i];
    out.insert(out.end(), entry, entry + 3);
  }
  size_t copied = kTableAt + kTableBytes;
  for (const Image& image : images) {
    if (image.local) continue;
    if (image.failed) return false;
    if (image.seeThrough) {
      out.insert(out.end(), gif.begin() + static_cast<ptrdiff_t>(copied),
                 gif.begin() + static_cast<ptrdiff_t>(image.transparentAt));
      out.push_back(static_cast<uint8_t>(image.newTransparent));
      copied = image.transparentAt + 1;
    }
    out.insert(out.end(), gif.begin() + static_cast<ptrdiff_t>(copied),
               gif.begin() + static_cast<ptrdiff_t>(image.dataAt));
    out.insert(out.end(), image.renumbered.begin(), image.renumbered.end());
    copied = image.dataEnd;
  }
  out.insert(out.end(), gif.begin() + static_cast<ptrdiff_t>(copied), gif.end());
  return out.size() < gif.size();
}

}  // namespace host::record
