#include "host/record/gif_encoder.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "base/vga.h"
#include "host/record/gif_codes.h"

namespace host::record {

namespace {

constexpr size_t kScreenBytes = size_t{kWidth} * kHeight;
static_assert(kWidth % 16 == 0, "rows are compared sixteen bytes at a time");
static_assert(std::endian::native == std::endian::little, "a word's first byte is its lowest");

void PutWord(std::vector<uint8_t>& out, int value) {
  out.push_back(static_cast<uint8_t>(value & 0xFF));
  out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

void PutColors(std::vector<uint8_t>& out, const Rgb* colors, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    out.push_back(static_cast<uint8_t>(colors[i] >> 16));
    out.push_back(static_cast<uint8_t>(colors[i] >> 8));
    out.push_back(static_cast<uint8_t>(colors[i]));
  }
}

// Bits of a colour table of `size` entries (a power of two from 2 to 256).
int TableBits(size_t size) {
  int bits = 1;
  while ((size_t{1} << bits) < size) ++bits;
  return bits;
}

// The graphic control extension: the image lies over the one before (disposal 1, "do not
// dispose"), for delay centiseconds, see-through where it holds the transparent index.
void PutControl(std::vector<uint8_t>& out, uint16_t delay, int transparent) {
  const uint8_t packed = static_cast<uint8_t>((1 << 2) | (transparent >= 0 ? 1 : 0));
  out.insert(out.end(), {0x21, 0xF9, 0x04, packed});
  PutWord(out, delay);
  out.push_back(static_cast<uint8_t>(transparent >= 0 ? transparent : 0));
  out.push_back(0x00);
}

// Sixteen pixels at a time, in whatever vector registers the target has.
using Bytes16 = uint8_t __attribute__((vector_size(16)));

// Whether any of the sixteen bytes is not zero: one instruction in wasm, where the two halves'
// way goes through memory.
[[gnu::always_inline]] inline bool AnyByte(Bytes16 bytes) {
#if defined(__wasm_simd128__)
  using Signed16 = signed char __attribute__((vector_size(16)));
  return __builtin_wasm_any_true_v128(reinterpret_cast<Signed16>(bytes));
#else
  uint64_t halves[2];
  std::memcpy(halves, &bytes, 16);
  return (halves[0] | halves[1]) != 0;
#endif
}

// The places where an index differs from the one before it: sixteen at a time, counted in bytes
// that are summed before they can overflow.
size_t Breaks(const uint8_t* indices, size_t count) {
  size_t breaks = 0;
  size_t i = 1;
  while (i + 16 <= count) {
    Bytes16 sums{};
    for (int turn = 0; turn < 255 && i + 16 <= count; ++turn, i += 16) {
      Bytes16 now16, before16;
      std::memcpy(&now16, indices + i, 16);
      std::memcpy(&before16, indices + i - 1, 16);
      sums -= reinterpret_cast<Bytes16>(now16 != before16);
    }
    for (int lane = 0; lane < 16; ++lane) breaks += sums[lane];
  }
  for (; i < count; ++i) breaks += indices[i] != indices[i - 1] ? 1 : 0;
  return breaks;
}

}  // namespace

bool SamePixels(const uint8_t* a, const uint8_t* b) {
  static_assert(kWidth * kHeight % 64 == 0);
  for (size_t at = 0; at < size_t{kWidth} * kHeight; at += 64) {
    Bytes16 a16[4], b16[4];
    std::memcpy(a16, a + at, 64);
    std::memcpy(b16, b + at, 64);
    if (AnyByte((a16[0] ^ b16[0]) | (a16[1] ^ b16[1]) | (a16[2] ^ b16[2]) | (a16[3] ^ b16[3])))
      return false;
  }
  return true;
}

Colors ColorsOfDac(const uint8_t* dac) {
  Colors colors;
  for (size_t i = 0; i < colors.size(); ++i) {
    colors[i] = (Rgb{vga::DacTo8Bit(dac[3 * i] & 63)} << 16) |
                (Rgb{vga::DacTo8Bit(dac[3 * i + 1] & 63)} << 8) |
                vga::DacTo8Bit(dac[3 * i + 2] & 63);
  }
  return colors;
}

void LzwCompressor::Compress(const uint8_t* values, const uint8_t* alternates, size_t count,
                             int minCodeSize, std::vector<uint8_t>& out, int runValue) {
  const uint32_t clear = 1u << minCodeSize;
  const uint32_t end = clear + 1;
  CodeWriter writer(minCodeSize, out);
  auto put = [&writer](uint32_t code, int size) __attribute__((always_inline)) {
    writer.Put(code, size);
  };
  uint32_t* const slots = slots_.data();
  constexpr uint32_t kSlotMask = (1u << kSlotBits) - 1;
  // The slot of key, or of the empty place where it would go.
  auto find = [slots](uint32_t key) {
    uint32_t at = (key * 2654435761u) >> (32 - kSlotBits);
    while (slots[at] != 0 && (slots[at] >> 12) != key) at = (at + 1) & kSlotMask;
    return at;
  };
  // The strings of runValue alone are those of every length up to the longest the dictionary
  // holds (each is made from the one a value shorter): a run of it is passed over whole, without
  // a search per pixel.
  const bool runs = runValue >= 0 && static_cast<uint32_t>(runValue) < clear;
  const auto run = static_cast<uint32_t>(runValue);
  uint16_t* const runOf = runOf_.data();
  uint16_t* const runCode = runCode_.data();
  uint32_t longestRun = 0;
  auto startRuns = [&] {
    if (!runs) return;
    for (uint32_t length = 2; length <= longestRun; ++length) runOf[runCode[length]] = 0;
    runOf[run] = 1;
    runCode[1] = static_cast<uint16_t>(run);
    longestRun = 1;
  };
  auto forget = [this, &startRuns] {
    std::fill(slots_.begin(), slots_.end(), 0);
    startRuns();
  };
  startRuns();

  CodeCounter codes(minCodeSize);
  put(clear, codes.size());
  uint32_t prefix = count > 0 ? values[0] : 0;
  for (size_t i = 1; i < count; ++i) {
    const uint32_t value = values[i];
    if (runs && value == run) {
      const uint32_t length = runOf[prefix];
      if (length != 0 && length < longestRun) {
        const size_t limit = std::min(count, i + (longestRun - length));
        size_t j = i + 1;
        while (j < limit && values[j] == run) ++j;
        prefix = runCode[length + (j - i)];
        i = j - 1;
        continue;
      }
    }
    const uint32_t slot = find((prefix << 8) | value);
    if (slots[slot] != 0) {
      prefix = slots[slot] & kMaxCode;
      continue;
    }
    const uint32_t alternate = alternates[i];
    uint32_t start = value;
    uint32_t startSlot = slot;
    if (alternate != value) {
      const uint32_t other = find((prefix << 8) | alternate);
      if (slots[other] != 0) {
        prefix = slots[other] & kMaxCode;
        continue;
      }
      // The next string starts with whichever way of writing the pixel the pixel after it can
      // extend.
      if (i + 1 < count) {
        auto extends = [&](uint32_t code) {
          return slots[find((code << 8) | values[i + 1])] != 0 ||
                 slots[find((code << 8) | alternates[i + 1])] != 0;
        };
        if (!extends(value) && extends(alternate)) {
          start = alternate;
          startSlot = other;
        }
      }
    }
    put(prefix, codes.size());
    const uint32_t next = codes.next();
    slots[startSlot] = (((prefix << 8) | start) << 12) | next;
    if (runs && start == run && runOf[prefix] == longestRun) {
      runCode[++longestRun] = static_cast<uint16_t>(next);
      runOf[next] = static_cast<uint16_t>(longestRun);
    }
    codes.Count();
    if (codes.full()) {
      put(clear, codes.size());
      forget();
      codes.Clear();
    }
    prefix = start;
  }
  if (count > 0) {
    put(prefix, codes.size());
    // The decoder counts a new code after the last one too, and may widen before the end code.
    codes.Count();
  }
  put(end, codes.size());
  writer.Close();
  forget();
  if (runs) runOf[run] = 0;
}

int GlobalColors::Find(Rgb color) const {
  const auto at = std::lower_bound(sorted_.begin(), sorted_.end(), color << 8);
  return at != sorted_.end() && (*at >> 8) == color ? static_cast<int>(*at & 0xFF) : -1;
}

void GlobalColors::Append(Rgb color) {
  const uint32_t key = color << 8 | static_cast<uint32_t>(size);
  sorted_.insert(std::lower_bound(sorted_.begin(), sorted_.end(), key), key);
  colors[static_cast<size_t>(size++)] = color;
}

namespace {

// The colours of missing (MissingFromTable) that picture shows, those shown on more pixels
// first (ties in DAC order); without shownOnly, every one of them; with held, only those on
// pixels that differ from it.
std::vector<Rgb> ByUse(std::span<const uint32_t> missing, const Picture& picture, bool shownOnly,
                       const Picture* held) {
  if (missing.empty()) return {};
  const size_t missingCount = missing.size();
  // Most screens show none of them. Which indices are shown is a loop of stores, cheaper than
  // the counts (whose increments of one index wait for each other), and over the changes alone
  // when the screen before is held whole: sixteen pixels where any of them changed, since a pixel
  // that did not change shows a colour the table holds (held's), which is none of missing.
  std::array<uint8_t, 256> shown{};
  const uint8_t* pixels = picture.pixels.data();
  if (held != nullptr) {
    const uint8_t* before = held->pixels.data();
    // Sixty-four pixels at a time: most of a screen is as it was.
    for (size_t block = 0; block < kScreenBytes; block += 64) {
      Bytes16 now64[4], before64[4];
      std::memcpy(now64, pixels + block, 64);
      std::memcpy(before64, before + block, 64);
      for (size_t part = 0; part < 4; ++part) {
        if (!AnyByte(now64[part] ^ before64[part])) continue;
        const uint8_t* at = pixels + block + 16 * part;
        for (size_t k = 0; k < 16; ++k) shown[at[k]] = 1;
      }
    }
  } else {
    for (size_t at = 0; at < kScreenBytes; ++at) shown[pixels[at]] = 1;
  }
  if (shownOnly && std::none_of(missing.begin(), missing.end(),
                                [&shown](uint32_t e) { return shown[e & 0xFF] != 0; })) {
    return {};
  }
  std::array<std::array<uint32_t, 256>, 4> counts{};
  for (size_t i = 0; i < kScreenBytes; i += 4) {
    ++counts[0][pixels[i]];
    ++counts[1][pixels[i + 1]];
    ++counts[2][pixels[i + 2]];
    ++counts[3][pixels[i + 3]];
  }
  // Uses of a colour, summed over its indices, by its first index.
  struct Candidate {
    uint32_t uses;
    uint8_t index;
  };
  std::vector<Candidate> candidates;
  for (size_t k = 0; k < missingCount;) {
    const Rgb color = missing[k] >> 8;
    Candidate candidate{0, static_cast<uint8_t>(missing[k] & 0xFF)};
    for (; k < missingCount && (missing[k] >> 8) == color; ++k) {
      const size_t index = missing[k] & 0xFF;
      candidate.uses += counts[0][index] + counts[1][index] + counts[2][index] + counts[3][index];
    }
    if (candidate.uses > 0 || !shownOnly) candidates.push_back(candidate);
  }
  std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    return a.uses != b.uses ? a.uses > b.uses : a.index < b.index;
  });
  std::vector<Rgb> colors;
  for (const Candidate& candidate : candidates) colors.push_back(picture.colors[candidate.index]);
  return colors;
}

}  // namespace

std::vector<uint32_t> MissingFromTable(const GlobalColors& global, const Colors& dac) {
  std::vector<uint32_t> missing;
  for (size_t i = 0; i < 256; ++i) {
    if (global.Find(dac[i]) < 0) missing.push_back(dac[i] << 8 | static_cast<uint32_t>(i));
  }
  std::sort(missing.begin(), missing.end());
  return missing;
}

GlobalColors FirstGlobalColors(const Picture& first, bool everyColor) {
  GlobalColors global;
  // At most 256 colours: they all fit.
  const std::vector<uint32_t> missing = MissingFromTable(global, first.colors);
  for (const Rgb color : ByUse(missing, first, !everyColor, nullptr)) global.Append(color);
  return global;
}

std::vector<Rgb> NewColors(std::span<const uint32_t> missing, const Picture& now,
                           const Picture* held) {
  return ByUse(missing, now, true, held);
}

void AppendHead(const GlobalColors& global, std::vector<uint8_t>& out, int scaleX, int scaleY) {
  static const char kSignature[] = "GIF89a";
  out.insert(out.end(), kSignature, kSignature + 6);
  PutWord(out, kWidth * scaleX);
  PutWord(out, kHeight * scaleY);
  // A global table of 256 colours, 8 bits a component; background 0; square pixels.
  out.insert(out.end(), {0xF7, 0x00, 0x00});
  PutColors(out, global.colors.data(), global.colors.size());
  static const char kNetscape[] = "NETSCAPE2.0";
  out.insert(out.end(), {0x21, 0xFF, 0x0B});
  out.insert(out.end(), kNetscape, kNetscape + 11);
  out.insert(out.end(), {0x03, 0x01, 0x00, 0x00, 0x00});  // loop count 0: for ever
}

FrameEncoder::Rect FrameEncoder::FindChanges(const Picture* before, const Picture& now) {
  used_.fill(false);
  changedCount_ = 0;
  if (before == nullptr) {
    std::memset(changed_.data(), 1, kScreenBytes);
    for (const uint8_t index : now.pixels) used_[index] = true;
    return {0, 0, kWidth, kHeight};
  }
  // A pixel changed when it shows another colour. With the same DAC that takes another index,
  // which a comparison of bytes the compiler vectorises finds; where the DAC gives one colour to
  // two indices (most palettes repeat some), each such pixel is then looked at once more.
  const bool sameDac = now.colors == before->colors;
  bool distinct = false;
  if (sameDac) {
    Colors sorted = now.colors;
    std::sort(sorted.begin(), sorted.end());
    distinct = std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
  }
  const Rgb* nowColors = now.colors.data();
  const Rgb* beforeColors = before->colors.data();
  int top = -1, bottom = -1, left = kWidth, right = -1;
  for (int y = 0; y < kHeight; ++y) {
    const uint8_t* a = now.pixels.data() + y * kWidth;
    const uint8_t* b = before->pixels.data() + y * kWidth;
    uint8_t* changed = changed_.data() + y * kWidth;
    if (sameDac && std::memcmp(a, b, kWidth) == 0) {
      std::memset(changed, 0, kWidth);
      continue;
    }
    if (sameDac) {
      for (int x = 0; x < kWidth; x += 16) {
        Bytes16 now16, before16;
        std::memcpy(&now16, a + x, 16);
        std::memcpy(&before16, b + x, 16);
        const Bytes16 differs = reinterpret_cast<Bytes16>(now16 != before16) & 1;
        std::memcpy(changed + x, &differs, 16);
      }
    } else {
      for (int x = 0; x < kWidth; ++x) changed[x] = nowColors[a[x]] != beforeColors[b[x]];
    }
    const bool verify = sameDac && !distinct;
    int rowLeft = kWidth, rowRight = -1;
    // Changes are few and far between in most rows: eight places at a time, then each changed
    // one by its bit.
    for (int at = 0; at < kWidth; at += 8) {
      uint64_t word;
      std::memcpy(&word, changed + at, 8);
      while (word != 0) {
        const int x = at + std::countr_zero(word) / 8;
        word &= word - 1;
        if (verify && nowColors[a[x]] == nowColors[b[x]]) {
          changed[x] = 0;
          continue;
        }
        used_[a[x]] = true;
        ++changedCount_;
        rowLeft = std::min(rowLeft, x);
        rowRight = x;
      }
    }
    if (rowRight < 0) continue;
    if (top < 0) top = y;
    bottom = y;
    left = std::min(left, rowLeft);
    right = std::max(right, rowRight);
  }
  if (top < 0) return {};
  return {left, top, right - left + 1, bottom - top + 1};
}

bool FrameEncoder::GlobalTable(const GlobalColors& global, const Picture& now, bool needTransparent,
                               Table& table) {
  table.colors.clear();
  std::array<bool, 256> taken{};
  int highest = 0;
  for (size_t i = 0; i < 256; ++i) {
    const int index = i > 0 && now.colors[i] == now.colors[i - 1] ? table.indexOf[i - 1]
                                                                  : global.Find(now.colors[i]);
    table.indexOf[i] = index;
    if (used_[i]) {
      if (index < 0) return false;
      taken[static_cast<size_t>(index)] = true;
      highest = std::max(highest, index);
    }
  }
  table.transparent = -1;
  if (needTransparent) {
    const auto free = std::find(taken.begin(), taken.end(), false);
    if (free != taken.end()) table.transparent = static_cast<int>(free - taken.begin());
    highest = std::max(highest, table.transparent);
  }
  // The image's indices need only the bits of the highest one written.
  table.bits = TableBits(static_cast<size_t>(highest) + 1);
  for (int& index : table.indexOf) {
    if (index >= (1 << table.bits)) index = -1;
  }
  return true;
}

void FrameEncoder::LocalTable(const Picture& now, bool needTransparent, Table& table) {
  table.colors.clear();
  table.indexOf.fill(-1);
  auto find = [&table](Rgb color) {
    const auto at = std::find(table.colors.begin(), table.colors.end(), color);
    return at == table.colors.end() ? -1 : static_cast<int>(at - table.colors.begin());
  };
  for (size_t i = 0; i < 256; ++i) {
    if (!used_[i]) continue;
    int index = find(now.colors[i]);
    if (index < 0) {
      index = static_cast<int>(table.colors.size());
      table.colors.push_back(now.colors[i]);
    }
    table.indexOf[i] = index;
  }
  table.transparent = -1;
  if (needTransparent && table.colors.size() < 256) {
    table.transparent = static_cast<int>(table.colors.size());
    table.colors.push_back(0);
  } else if (needTransparent) {
    // Every colour of the table is written: unchanged pixels are written as they stand.
    table.colors.assign(now.colors.begin(), now.colors.end());
    for (size_t i = 0; i < 256; ++i) table.indexOf[i] = static_cast<int>(i);
    table.bits = 8;
    return;
  }
  // Unchanged pixels whose colour the table holds may be written in it.
  for (size_t i = 0; i < 256; ++i) {
    if (table.indexOf[i] < 0) table.indexOf[i] = find(now.colors[i]);
  }
  table.bits = TableBits(std::max<size_t>(table.colors.size(), 2));
  table.colors.resize(size_t{1} << table.bits, 0);
}

bool FrameEncoder::FillIndices(const Rect& rect, const Picture& now, const Table& table) {
  const size_t count = static_cast<size_t>(rect.width) * static_cast<size_t>(rect.height);
  values_.resize(count);
  alternates_.resize(count);
  const int transparent = table.transparent;
  // What each pixel may be written as, by (changed << 8) | DAC index: a changed pixel in its
  // colour; an unchanged one see-through or in its colour, when the table has them. One table
  // of both ways (first | second << 8), so that each pixel costs one load.
  uint16_t ways[512];
  bool unwritable[256];
  bool anyUnwritable = false;
  for (int i = 0; i < 256; ++i) {
    const int mapped = table.indexOf[static_cast<size_t>(i)];
    const auto index = static_cast<uint8_t>(mapped);
    ways[256 + i] = static_cast<uint16_t>(index | index << 8);
    const int shown = mapped >= 0 ? mapped : transparent;
    const int seeThrough = transparent >= 0 ? transparent : shown;
    ways[i] =
        static_cast<uint16_t>(static_cast<uint8_t>(seeThrough) | static_cast<uint8_t>(shown) << 8);
    unwritable[i] = shown < 0;
    anyUnwritable = anyUnwritable || unwritable[i];
  }
  const int width = rect.width;
  uint8_t* values = values_.data();
  uint8_t* alternates = alternates_.data();
  for (int y = rect.top; y < rect.top + rect.height; ++y) {
    const uint8_t* pixels = now.pixels.data() + y * kWidth + rect.left;
    const uint8_t* changed = changed_.data() + y * kWidth + rect.left;
    if (anyUnwritable) {
      for (int x = 0; x < width; ++x) {
        if (changed[x] == 0 && unwritable[pixels[x]]) return false;
      }
    }
    for (int x = 0; x < width; ++x) {
      const uint16_t both = ways[(unsigned{changed[x]} << 8) | pixels[x]];
      values[x] = static_cast<uint8_t>(both);
      alternates[x] = static_cast<uint8_t>(both >> 8);
    }
    values += width;
    alternates += width;
  }
  // In a pass of its own: counted in the fill, each pixel waited for the count of the one before.
  seeThroughBreaks_ = Breaks(values_.data(), count);
  ownBreaks_ = Breaks(alternates_.data(), count);
  return true;
}

void FrameEncoder::AppendImage(const Rect& rect, const Table& table, bool seeThroughFirst,
                               uint16_t delay, std::vector<uint8_t>& out) {
  const size_t count = static_cast<size_t>(rect.width) * static_cast<size_t>(rect.height);
  const int transparent = table.transparent;
  const bool local = !table.colors.empty();
  const int bits = table.bits;
  PutControl(out, delay, transparent);
  out.push_back(0x2C);
  PutWord(out, rect.left * scaleX_);
  PutWord(out, rect.top * scaleY_);
  PutWord(out, rect.width * scaleX_);
  PutWord(out, rect.height * scaleY_);
  out.push_back(static_cast<uint8_t>(local ? 0x80 | (bits - 1) : 0x00));
  if (local) PutColors(out, table.colors.data(), table.colors.size());
  // GIF's smallest code size is 2 bits, even for a table of two colours.
  // The other way round is the same indices with the two ways of each pixel swapped.
  const uint8_t* first = seeThroughFirst ? values_.data() : alternates_.data();
  const uint8_t* second = seeThroughFirst ? alternates_.data() : values_.data();
  if (scaleX_ == 1 && scaleY_ == 1) {
    lzw_.Compress(first, second, count, std::max(bits, 2), out, transparent);
    return;
  }
  // Each index repeated across its block's columns, each row of them down its block's rows.
  const size_t rowBytes = static_cast<size_t>(rect.width) * static_cast<size_t>(scaleX_);
  const size_t scaledCount = count * static_cast<size_t>(scaleX_) * static_cast<size_t>(scaleY_);
  scaledFirst_.resize(scaledCount);
  scaledSecond_.resize(scaledCount);
  for (int pass = 0; pass < 2; ++pass) {
    const uint8_t* from = pass == 0 ? first : second;
    uint8_t* to = (pass == 0 ? scaledFirst_ : scaledSecond_).data();
    for (int y = 0; y < rect.height; ++y, from += rect.width) {
      uint8_t* row = to;
      for (int x = 0; x < rect.width; ++x) {
        std::memset(row, from[x], static_cast<size_t>(scaleX_));
        row += scaleX_;
      }
      for (int copy = 1; copy < scaleY_; ++copy) std::memcpy(to + copy * rowBytes, to, rowBytes);
      to += rowBytes * static_cast<size_t>(scaleY_);
    }
  }
  lzw_.Compress(scaledFirst_.data(), scaledSecond_.data(), scaledCount, std::max(bits, 2), out,
                transparent);
}

void FrameEncoder::Encode(const Picture* before, const Picture& now, const GlobalColors& global,
                          std::span<const uint16_t> delays, std::vector<uint8_t>& out) {
  const Rect rect = FindChanges(before, now);
  size_t first = 0;
  if (rect.width > 0 && !delays.empty()) {
    first = 1;
    // A rectangle whose every pixel changed (a fade) needs no see-through index.
    const size_t area = static_cast<size_t>(rect.width) * static_cast<size_t>(rect.height);
    const bool needTransparent = before != nullptr && changedCount_ < area;
    // The global table when it holds every colour written (its 768 bytes need not be repeated);
    // otherwise (the DAC has changed) a local table of just the colours written.
    Table table;
    if (!GlobalTable(global, now, needTransparent, table) || !FillIndices(rect, now, table)) {
      LocalTable(now, needTransparent, table);
      FillIndices(rect, now, table);
    }
    // An unchanged pixel may be see-through or written in its own colour. The way whose indices
    // change less often along the rows goes first: runs of unchanged background favour the
    // see-through index, and win nearly always; a screen that changed to the colour it mostly
    // showed (the end of a fade) favours its own colours. Where an eighth of the rectangle or
    // more changed, both are written and the smaller is kept.
    const bool seeThroughFirst = seeThroughBreaks_ <= ownBreaks_;
    const size_t start = out.size();
    AppendImage(rect, table, seeThroughFirst, delays[0], out);
    if (table.transparent >= 0 && changedCount_ * 8 >= area) {
      candidate_.clear();
      AppendImage(rect, table, !seeThroughFirst, delays[0], candidate_);
      if (candidate_.size() < out.size() - start) {
        out.resize(start);
        out.insert(out.end(), candidate_.begin(), candidate_.end());
      }
    }
    // Where the see-through index is what widens the codes by a bit (a table of 32 colours
    // needs 64 entries with it), an image without it, every unchanged pixel in its own colour,
    // may be smaller; it can be written when the table holds all their colours.
    if (table.transparent >= 0) {
      Table opaque;
      const bool local = !table.colors.empty();
      if (local) LocalTable(now, false, opaque);
      if ((local || GlobalTable(global, now, false, opaque)) && opaque.bits < table.bits &&
          FillIndices(rect, now, opaque)) {
        candidate_.clear();
        AppendImage(rect, opaque, true, delays[0], candidate_);
        if (candidate_.size() < out.size() - start) {
          out.resize(start);
          out.insert(out.end(), candidate_.begin(), candidate_.end());
        }
      }
    }
  }
  // Time without change: one see-through pixel of the global table, in GIF's narrowest codes.
  static const uint8_t kBlank = 0;
  for (size_t i = first; i < delays.size(); ++i) {
    PutControl(out, delays[i], 0);
    out.push_back(0x2C);
    PutWord(out, 0);
    PutWord(out, 0);
    PutWord(out, 1);
    PutWord(out, 1);
    out.push_back(0x00);
    lzw_.Compress(&kBlank, &kBlank, 1, 2, out);
  }
}

}  // namespace host::record
