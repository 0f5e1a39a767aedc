#include "host/record/gif_reorder.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <numeric>
#include <span>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "host/record/gif_codes.h"
#include "host/record/gif_encoder.h"

#if defined(__EMSCRIPTEN__)
#include <emscripten/threading.h>
#endif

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
  size_t packedAt = 0;       // the descriptor's byte that tells of a local table
  size_t pixels = 0;         // width x height
  size_t dataAt = 0;         // the minimum code size, then the sub-blocks
  size_t dataEnd = 0;        // after the empty block
  int minCodeSize = 0;
  std::vector<Rgb> table;          // its local table
  size_t blocksAt = 0;             // its sub-blocks
  std::span<uint8_t> codes;        // the sub-blocks' data, joined (in the file's Codes)
  std::array<bool, 256> shows{};   // the entries it writes, the transparent one aside
  std::vector<uint32_t> runs;      // the codes between one clear code and the next
  std::vector<uint32_t> colorIds;  // the colours it shows, numbered for the whole file
  // For each entry shown, in the entries' order (few for most images): its colour's number, and
  // about how many pixels show it.
  std::vector<uint32_t> idOf, uses;
  bool global = false;              // written through the new global table
  std::vector<Rgb> newTable;        // or through this local table; empty: its own, unchanged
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
#if defined(__EMSCRIPTEN__)
  // The web's forms build this file without exception handling (host/record/CMakeLists.txt), so
  // the page, which has no threads, must not count on the catch below.
  if (!emscripten_has_threading_support()) threads = 0;
#endif
  try {
    for (unsigned i = 0; i < threads && i + 1 < count; ++i) helpers.emplace_back(run);
  } catch (const std::system_error&) {
    // Fewer threads than asked for (none in a build without them): the caller does the rest.
  }
  run();
  for (std::thread& helper : helpers) helper.join();
}

// Skips sub-blocks from at to after the empty one, adding up the bytes of their data.
bool SkipSubBlocks(std::span<const uint8_t> gif, size_t& at, size_t& bytes) {
  for (;;) {
    if (at >= gif.size()) return false;
    const size_t length = gif[at++];
    if (length == 0) return true;
    if (gif.size() - at < length) return false;
    bytes += length;
    at += length;
  }
}

// Copies the data of the sub-blocks from at (whole, as SkipSubBlocks found them) to joined.
void JoinSubBlocks(std::span<const uint8_t> gif, size_t at, uint8_t* joined) {
  for (size_t length = gif[at++]; length != 0; length = gif[at++]) {
    std::memcpy(joined, gif.data() + at, length);
    joined += length;
    at += length;
  }
}

// The images of the file, each with where its codes go in codes, which holds them all (one
// allocation: the workers that join them take the web's allocator's one lock for each).
bool FindImages(std::span<const uint8_t> gif, std::vector<Image>& images,
                std::unique_ptr<uint8_t[]>& codes) {
  if (gif.size() < kTableAt + kTableBytes || std::memcmp(gif.data(), "GIF89a", 6) != 0 ||
      gif[10] != 0xF7) {
    return false;
  }
  size_t at = kTableAt + kTableBytes;
  Image next;
  size_t codeBytes = 0;
  while (at < gif.size()) {
    const uint8_t introducer = gif[at];
    if (introducer == 0x3B) {
      // Left as it comes: every byte is written before it is read.
      codes.reset(new uint8_t[codeBytes]);
      uint8_t* place = codes.get();
      for (Image& image : images) {
        image.codes = std::span<uint8_t>(place, image.codes.size());
        place += image.codes.size();
      }
      return true;
    }
    if (introducer == 0x21) {
      if (gif.size() - at < 3) return false;
      if (gif[at + 1] == 0xF9 && gif[at + 2] == 4) {
        if (gif.size() - at < 8) return false;
        next.seeThrough = (gif[at + 3] & 1) != 0;
        next.transparent = gif[at + 6];
        next.transparentAt = at + 6;
      }
      at += 2;
      size_t ignored = 0;
      if (!SkipSubBlocks(gif, at, ignored)) return false;
      continue;
    }
    if (introducer != 0x2C || gif.size() - at < 11) return false;
    const size_t width = gif[at + 5] | size_t{gif[at + 6]} << 8;
    const size_t height = gif[at + 7] | size_t{gif[at + 8]} << 8;
    const uint8_t packed = gif[at + 9];
    at += 10;
    next.local = (packed & 0x80) != 0;
    next.packedAt = at - 1;
    if (next.local) {
      const size_t entries = size_t{2} << (packed & 7);
      if (gif.size() - at < 3 * entries) return false;
      for (size_t e = 0; e < entries; ++e, at += 3)
        next.table.push_back(Rgb{gif[at]} << 16 | Rgb{gif[at + 1]} << 8 | gif[at + 2]);
    }
    if (at >= gif.size()) return false;
    next.pixels = width * height;
    next.dataAt = at;
    next.minCodeSize = gif[at++];
    if (next.minCodeSize < 2 || next.minCodeSize > 8) return false;
    next.blocksAt = at;
    size_t bytes = 0;
    if (!SkipSubBlocks(gif, at, bytes)) return false;
    // Its size for now; its place once the whole file's codes are allocated.
    next.codes = std::span<uint8_t>(static_cast<uint8_t*>(nullptr), bytes);
    codeBytes += bytes;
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

// What the image shows and how its codes run: the entries it shows (every index an image holds
// is written as a single index somewhere in its codes, before any string that holds it), its
// parse (the codes between clear codes), from which its bytes in codes of another width follow,
// and, with kUses, about how many pixels show each entry, counted by the first index of each
// string (near enough to rank the colours, at a small part of the cost of decoding the image).
template <bool kUses>
void Survey(Image& image) {
  const uint32_t clear = 1u << image.minCodeSize;
  const uint32_t end = clear + 1;
  std::array<uint8_t, kMaxCode + 1> first{};
  std::array<uint16_t, kMaxCode + 1> length{};
  std::array<uint32_t, 256> uses{};
  if (kUses) {
    for (uint32_t i = 0; i < clear; ++i) {
      first[i] = static_cast<uint8_t>(i);
      length[i] = 1;
    }
  }
  uint32_t run = 0;
  bool started = false;
  image.failed = !WalkCodes(
      image, [&](uint32_t code, uint32_t entry) __attribute__((always_inline)) {
        if (code == clear || code == end) {
          if (started) image.runs.push_back(run);
          started = true;
          run = 0;
          return true;
        }
        if (code < clear) image.shows[code] = true;
        ++run;
        if (kUses) {
          uses[first[code]] += length[code];
          if (entry != 0) {
            first[entry] = first[code];
            length[entry] = static_cast<uint16_t>(length[code] + 1);
          }
        }
        return true;
      });
  if (!started) image.failed = true;
  if (image.seeThrough) image.shows[static_cast<size_t>(image.transparent)] = false;
  if (image.local) {
    for (size_t e = image.table.size(); e < 256; ++e) image.failed |= image.shows[e];
  }
  // Sized once: the helpers' allocations wait on one lock in the web's allocator.
  image.uses.reserve(static_cast<size_t>(std::count(image.shows.begin(), image.shows.end(), true)));
  for (size_t e = 0; e < 256; ++e) {
    if (image.shows[e]) image.uses.push_back(uses[e]);
  }
}

// Bits of the indices 0 to highest, at least GIF's smallest code size of 2.
int CodeSizeFor(int highest) {
  int bits = 2;
  while ((1 << bits) <= highest) ++bits;
  return bits;
}

// The bytes of an image's data, from the minimum code size to the empty block, for its parse
// (runs: the codes between clear codes) in codes that start at minCodeSize + 1 bits. A wider
// alphabet may fill the dictionary before the parse clears it: the count is then a guess.
size_t DataBytes(const std::vector<uint32_t>& runs, int minCodeSize) {
  uint64_t bits = 0;
  for (size_t run = 0; run < runs.size(); ++run) {
    // The clear code (or, for the first run, the one the data begin with) at the width the
    // codes had reached, then the run's codes, widening as the dictionary grows.
    int size = minCodeSize + 1;
    uint64_t next = (uint64_t{1} << minCodeSize) + 2;
    uint64_t left = runs[run];
    while (left > 0 && size < 12) {
      // Codes at this width: up to the one after which the next entry no longer fits.
      const uint64_t atSize = std::min(left, (uint64_t{1} << size) - next + 1);
      bits += atSize * static_cast<uint64_t>(size);
      left -= atSize;
      next += atSize;
      if (next > (uint64_t{1} << size)) ++size;
    }
    bits += left * 12;
    // The clear code or the end code after the run.
    bits += static_cast<uint64_t>(size);
  }
  bits += static_cast<uint64_t>(minCodeSize + 1);  // the first clear code
  const size_t bytes = static_cast<size_t>((bits + 7) / 8);
  return 1 + bytes + (bytes + 254) / 255 + 1;
}

// Bits of a local colour table that holds entries colours (2 to 256).
int LocalTableBits(size_t entries) {
  int bits = 1;
  while ((size_t{1} << bits) < entries) ++bits;
  return bits;
}

// Where each colour of the file goes in a new global table (-1: left out), and the image's
// entries there; false when the image shows a colour left out, or leaves no entry free for its
// see-through pixels.
bool GlobalEntries(const Image& image, const std::vector<int>& placeOf, int& highest,
                   int& transparent) {
  std::array<bool, 256> taken{};
  highest = 0;
  for (const uint32_t id : image.colorIds) {
    const int place = placeOf[id];
    if (place < 0) return false;
    taken[static_cast<size_t>(place)] = true;
    highest = std::max(highest, place);
  }
  transparent = -1;
  if (image.seeThrough) {
    transparent = static_cast<int>(std::find(taken.begin(), taken.end(), false) - taken.begin());
    if (transparent == 256) return false;
    highest = std::max(highest, transparent);
  }
  return true;
}

// An image's bytes from its descriptor's packed byte on, through its own local table (kept),
// the global table, or a local table of just its colours.
size_t OwnLocalBytes(const Image& image) {
  return 3 * image.table.size() + image.dataEnd - image.dataAt;
}
size_t NewLocalBytes(const Image& image) {
  const int bits =
      LocalTableBits(std::max<size_t>(2, image.colorIds.size() + (image.seeThrough ? 1 : 0)));
  return 3 * (size_t{1} << bits) + DataBytes(image.runs, std::max(bits, 2));
}

// The global table of a choice of colours (ids, at most 256), with where each image goes and
// the bytes of them all.
struct Choice {
  std::vector<uint32_t> order;  // the colours' ids, entry by entry
  std::vector<int> placeOf;     // by colour id, -1: not in the table
  std::vector<bool> global;     // by image
  size_t bytes = 0;
};

// The choice of colours with its images: those that fit go global (a local one where that is
// smaller), the colours ordered by the number of those images that show each, or by the codes of
// those images (big images first), whichever spares more bytes.
Choice Choose(const std::vector<Image>& images, std::vector<uint32_t> colors, size_t colorCount) {
  std::vector<int> placeOf(colorCount, -1);
  // First in any order, to find the images that fit; then by what those show.
  for (size_t i = 0; i < colors.size(); ++i) placeOf[colors[i]] = static_cast<int>(i);
  std::vector<uint32_t> shownBy(colorCount, 0);
  std::vector<bool> fits(images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    int highest, transparent;
    fits[i] = GlobalEntries(images[i], placeOf, highest, transparent);
    if (!fits[i]) continue;
    for (const uint32_t id : images[i].colorIds) ++shownBy[id];
  }
  // Each image's codes, which are narrower by a bit for each halving of the highest entry.
  std::vector<uint64_t> codesOf(colorCount, 0);
  for (size_t i = 0; i < images.size(); ++i) {
    if (!fits[i]) continue;
    uint64_t codes = 0;
    for (const uint32_t run : images[i].runs) codes += run;
    for (const uint32_t id : images[i].colorIds) codesOf[id] += codes;
  }
  std::vector<std::vector<uint32_t>> orders(2, colors);
  std::stable_sort(orders[0].begin(), orders[0].end(),
                   [&shownBy](uint32_t a, uint32_t b) { return shownBy[a] > shownBy[b]; });
  std::stable_sort(orders[1].begin(), orders[1].end(),
                   [&codesOf](uint32_t a, uint32_t b) { return codesOf[a] > codesOf[b]; });
  Choice best;
  for (std::vector<uint32_t>& order : orders) {
    Choice choice;
    choice.placeOf.assign(colorCount, -1);
    for (size_t i = 0; i < order.size(); ++i) choice.placeOf[order[i]] = static_cast<int>(i);
    choice.order = std::move(order);
    choice.global.assign(images.size(), false);
    for (size_t i = 0; i < images.size(); ++i) {
      const Image& image = images[i];
      const size_t local = image.local ? OwnLocalBytes(image) : NewLocalBytes(image);
      int highest, transparent;
      if (fits[i] && GlobalEntries(image, choice.placeOf, highest, transparent)) {
        const size_t global = DataBytes(image.runs, CodeSizeFor(highest));
        // A global image that fits stays global; a local one goes global where that is smaller.
        if (!image.local || global < local) {
          choice.global[i] = true;
          choice.bytes += global;
          continue;
        }
      }
      choice.bytes += local;
    }
    if (best.order.empty() || choice.bytes < best.bytes) best = std::move(choice);
  }
  return best;
}

}  // namespace

bool ReorderGlobalColors(std::span<const uint8_t> gif, std::vector<uint8_t>& out,
                         unsigned threads) {
  std::vector<Image> images;
  std::unique_ptr<uint8_t[]> codes;
  if (!FindImages(gif, images, codes)) return false;
  // Where images have local tables, the table's colours are chosen again, which takes the
  // pixels that show each colour.
  const bool anyLocal =
      std::any_of(images.begin(), images.end(), [](const Image& image) { return image.local; });
  ForEach(images.size(), threads, [&gif, &images, anyLocal](size_t i) {
    JoinSubBlocks(gif, images[i].blocksAt, images[i].codes.data());
    if (anyLocal) {
      Survey<true>(images[i]);
    } else {
      Survey<false>(images[i]);
    }
  });
  for (const Image& image : images) {
    if (image.failed) return false;
  }
  // The colours of the whole file, numbered as they come, with the images that show each.
  const uint8_t* head = gif.data() + kTableAt;
  std::vector<Rgb> globalColors(256);
  for (size_t e = 0; e < 256; ++e)
    globalColors[e] = Rgb{head[3 * e]} << 16 | Rgb{head[3 * e + 1]} << 8 | head[3 * e + 2];
  std::unordered_map<Rgb, uint32_t> idOf;
  std::vector<Rgb> colorOf;
  std::vector<uint32_t> shownBy;
  std::vector<uint64_t> pixelsOf;
  for (Image& image : images) {
    const std::vector<Rgb>& table = image.local ? image.table : globalColors;
    image.idOf.reserve(image.uses.size());
    image.colorIds.reserve(image.uses.size());
    for (size_t e = 0; e < 256; ++e) {
      if (!image.shows[e]) continue;
      const auto [at, added] = idOf.try_emplace(table[e], static_cast<uint32_t>(colorOf.size()));
      if (added) {
        colorOf.push_back(table[e]);
        shownBy.push_back(0);
        pixelsOf.push_back(0);
      }
      pixelsOf[at->second] += image.uses[image.idOf.size()];
      image.idOf.push_back(at->second);
      // A local table may hold a colour twice: the image shows it once.
      if (std::find(image.colorIds.begin(), image.colorIds.end(), at->second) ==
          image.colorIds.end()) {
        image.colorIds.push_back(at->second);
        ++shownBy[at->second];
      }
    }
  }
  // Choices of the table's colours: those the global images show, with the room left given to
  // the colours most local images show; the 256 colours most images show; and the 256 that most
  // pixels show. The last two may give global images local tables of their own but spare many
  // more theirs (a show whose fades pass through the colours of another scene). The smallest
  // file wins.
  auto most = [&colorOf](const auto& measure) {
    std::vector<uint32_t> ids(colorOf.size());
    std::iota(ids.begin(), ids.end(), 0);
    std::stable_sort(ids.begin(), ids.end(),
                     [&measure](uint32_t a, uint32_t b) { return measure[a] > measure[b]; });
    return ids;
  };
  const std::vector<uint32_t> byShown = most(shownBy);
  std::vector<bool> kept(colorOf.size(), false);
  std::vector<uint32_t> keep;
  for (const Image& image : images) {
    if (image.local) continue;
    for (const uint32_t id : image.colorIds) {
      if (!kept[id]) keep.push_back(id);
      kept[id] = true;
    }
  }
  for (const uint32_t id : byShown) {
    if (keep.size() == 256) break;
    if (!kept[id]) keep.push_back(id);
    kept[id] = true;
  }
  Choice choice = Choose(images, keep, colorOf.size());
  if (anyLocal) {
    for (std::vector<uint32_t> ids : {byShown, most(pixelsOf)}) {
      if (ids.size() > 256) ids.resize(256);
      if (ids == keep) continue;
      Choice other = Choose(images, ids, colorOf.size());
      if (other.bytes < choice.bytes) choice = std::move(other);
    }
  }

  ForEach(images.size(), threads, [&images, &choice, &colorOf](size_t i) {
    Image& image = images[i];
    image.global = choice.global[i];
    if (!image.global && image.local) return;  // kept as it is
    std::array<uint8_t, 256> renumber{};
    int highest = 0, transparent = -1;
    if (image.global) {
      // The entries the image shows take their new places; the transparent index the lowest
      // place none of them takes.
      GlobalEntries(image, choice.placeOf, highest, transparent);
      for (size_t e = 0, k = 0; e < 256; ++e) {
        if (image.shows[e]) renumber[e] = static_cast<uint8_t>(choice.placeOf[image.idOf[k++]]);
      }
    } else {
      // A local table of just the colours it shows, then the see-through entry.
      image.newTable.reserve(size_t{1} << LocalTableBits(std::max<size_t>(
                                 2, image.colorIds.size() + (image.seeThrough ? 1 : 0))));
      for (const uint32_t id : image.colorIds) image.newTable.push_back(colorOf[id]);
      for (size_t e = 0, k = 0; e < 256; ++e) {
        if (!image.shows[e]) continue;
        renumber[e] = static_cast<uint8_t>(
            std::find(image.colorIds.begin(), image.colorIds.end(), image.idOf[k++]) -
            image.colorIds.begin());
      }
      highest = std::max(0, static_cast<int>(image.newTable.size()) - 1);
      if (image.seeThrough) {
        transparent = static_cast<int>(image.newTable.size());
        highest = transparent;
        image.newTable.push_back(0);
      }
      image.newTable.resize(size_t{1} << LocalTableBits(std::max<size_t>(2, image.newTable.size())),
                            0);
    }
    if (image.seeThrough) {
      renumber[static_cast<size_t>(image.transparent)] = static_cast<uint8_t>(transparent);
      image.newTransparent = transparent;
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
    const Rgb color = i < choice.order.size() ? colorOf[choice.order[i]] : 0;
    out.insert(out.end(), {static_cast<uint8_t>(color >> 16), static_cast<uint8_t>(color >> 8),
                           static_cast<uint8_t>(color)});
  }
  size_t copied = kTableAt + kTableBytes;
  auto copyTo = [&](size_t at) {
    out.insert(out.end(), gif.begin() + static_cast<ptrdiff_t>(copied),
               gif.begin() + static_cast<ptrdiff_t>(at));
    copied = at;
  };
  for (const Image& image : images) {
    if (image.failed) return false;
    if (!image.global && image.local) continue;
    if (image.seeThrough) {
      copyTo(image.transparentAt);
      out.push_back(static_cast<uint8_t>(image.newTransparent));
      ++copied;
    }
    copyTo(image.packedAt);
    if (image.global) {
      out.push_back(0x00);
    } else {
      out.push_back(static_cast<uint8_t>(0x80 | (LocalTableBits(image.newTable.size()) - 1)));
      for (const Rgb color : image.newTable) {
        out.insert(out.end(), {static_cast<uint8_t>(color >> 16), static_cast<uint8_t>(color >> 8),
                               static_cast<uint8_t>(color)});
      }
    }
    out.insert(out.end(), image.renumbered.begin(), image.renumbered.end());
    copied = image.dataEnd;
  }
  copyTo(gif.size());
  return out.size() < gif.size();
}

}  // namespace host::record
