#include "engine/image.h"

#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "archive/archive.h"
#include "base/exit_codes.h"
#include "base/vga.h"
#include "common/failure.h"
#include "common/int_to_str.h"
#include "common/qim.h"
#include "common/short_string.h"
#include "engine/engine_failure.h"
#include "pc/pc.h"

namespace engine {

ScreenImage* BackBuffer = nullptr;

namespace {

// The longest name an archive entry holds, and the part of it an Image keeps for messages.
constexpr size_t kEntryNameLength = 12;
constexpr size_t kImageNameLength = 9;
// Picture sizes are 16-bit.
constexpr uint32_t kMaxPixels = 65535;
constexpr size_t kScreenBytes = vga::kScreenBytes;
constexpr int32_t kScreenStride = vga::kScreenWidth;

OutOfTargetHandler outOfTargetHandler;
LoadHandler loadHandler;
DrawHandler drawHandler;

const char* APicture() {
  return "a picture";
}

// A key wait after the line, as after the archive's errors that a load can meet: in a window the
// message stays readable until a key is pressed.
[[noreturn]] void Damaged(const std::string& entryName, const std::string& what) {
  common::FailAfterKey(exit_codes::kDataErr, "Damaged picture " + entryName + ": " + what);
}

std::unique_ptr<uint8_t[]> TakePixels(uint32_t count, const std::string& whose) {
  return common::NewArrayOrFail<uint8_t>(count, exit_codes::kHeapOverflow, [&] {
    return common::IntToStr(static_cast<int32_t>(count)) + " pixels of " + whose;
  });
}

// Reads n bytes of the entry in progress into memory, in chunks that Archive::Read can take;
// false when the entry or the file ends before.
bool ReadFully(archive::Archive& archive, const std::string& entryName, uint8_t* memory, size_t n) {
  while (n > 0) {
    const auto chunk = static_cast<uint16_t>(n < 0xFFFF ? n : 0xFFFF);
    archive.SetBuffer(memory);
    if (archive.Read(entryName, chunk) != chunk) return false;
    memory += chunk;
    n -= chunk;
  }
  return true;
}

// One row of a draw: n source pixels from src on. A plain row goes forward from dst, a mirrored
// row backward from dst (dst is the target pixel of source column 0). Transparent rows keep the
// target pixel wherever the source holds the key.
//
// Rows go in chunks as wide as the processor's vector registers: 16 pixels with the instructions
// every x86-64 has (SSE2; NEON on Arm), 32 with AVX2 (mirrored rows 16, see ReverseByShuffle).
// Shorter rows go in narrower chunks down to 64-bit words, rows under 8 pixels pixel by pixel. A
// row whose length is not a multiple of its chunk ends with one chunk that overlaps the one before
// it; both are composed from the target as it stood before the row, so they give the pixels they
// share the same values.
//
// The helpers are always inlined, so that the AVX2 build of a draw is AVX2 code throughout. They
// take and give vectors by reference: a 32-byte vector passed by value outside AVX2 code would
// have an ABI of its own (GCC's -Wpsabi).

using Block16 = uint8_t __attribute__((vector_size(16)));
using Block32 = uint8_t __attribute__((vector_size(32)));
using Word = uint64_t;

template <typename T>
[[gnu::always_inline]] inline void Load(T& v, const uint8_t* p) {
  std::memcpy(&v, p, sizeof v);
}

template <typename T>
[[gnu::always_inline]] inline void Store(uint8_t* p, const T& v) {
  std::memcpy(p, &v, sizeof v);
}

// The eight bytes in reverse order (the compiler makes it one byte-swap instruction).
[[gnu::always_inline]] inline void Reverse(Word& v) {
  v = ((v & 0x00FF00FF00FF00FFULL) << 8) | ((v >> 8) & 0x00FF00FF00FF00FFULL);
  v = ((v & 0x0000FFFF0000FFFFULL) << 16) | ((v >> 16) & 0x0000FFFF0000FFFFULL);
  v = (v << 32) | (v >> 32);
}

// The sixteen bytes in reverse order: each half byte-swapped as a word, the halves exchanged.
// SSE2 has no byte shuffle; this is the shortest way there (a generic shuffle becomes byte moves).
[[gnu::always_inline]] inline void Reverse(Block16& v) {
  using Halves = uint64_t __attribute__((vector_size(16)));
  const auto halves = reinterpret_cast<Halves>(v);
  Word low = halves[1];
  Word high = halves[0];
  Reverse(low);
  Reverse(high);
  v = reinterpret_cast<Block16>(Halves{low, high});
}

// With a byte shuffle (SSSE3, which every AVX2 processor has): one instruction. The AVX2 build
// reverses 16 pixels at a time: reversing 32 takes an exchange of the two 16-byte lanes as well,
// which costs eight operations on processors whose vector units are 16 bytes wide (AMD's Zen 1).
[[maybe_unused, gnu::always_inline]] inline void ReverseByShuffle(Block16& v) {
  v = __builtin_shufflevector(v, v, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
}

// keep: all bits set in every byte of v that holds the key, clear in every other.
template <typename Block>
[[gnu::always_inline]] inline void KeyBytes(Block& keep, const Block& v, uint8_t key) {
  keep = reinterpret_cast<Block>(v == key);
}

// The same for a word, where no carry may cross a byte: a byte of v ^ keys is 0 exactly where v
// holds the key.
template <>
[[gnu::always_inline]] inline void KeyBytes(Word& keep, const Word& v, uint8_t key) {
  constexpr Word kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  constexpr Word kEveryByte = 0x0101010101010101ULL;
  const Word x = v ^ (key * kEveryByte);
  const Word nonZeroHigh = (((x & kLow7) + kLow7) | x) & ~kLow7;
  keep = ((nonZeroHigh >> 7) * 0xFF) ^ ~Word{0};
}

// The source pixels [c, c + sizeof(Chunk)) of a row as they land on the target: v for the target
// pixels from at on.
template <typename Chunk, bool kMirrored, bool kTransparent, bool kByteShuffle>
[[gnu::always_inline]] inline void Compose(Chunk& v, uint8_t*& at, const uint8_t* src, uint8_t* dst,
                                           int32_t c, uint8_t key) {
  constexpr int32_t kPixels = sizeof(Chunk);
  at = kMirrored ? dst - c - (kPixels - 1) : dst + c;
  Load(v, src + c);
  if constexpr (kMirrored && kByteShuffle && sizeof(Chunk) == sizeof(Block16)) {
    ReverseByShuffle(v);
  } else if constexpr (kMirrored) {
    Reverse(v);
  }
  if constexpr (kTransparent) {
    Chunk keep, old;
    KeyBytes(keep, v, key);
    Load(old, at);
    v = (v & ~keep) | (old & keep);
  }
}

template <typename Chunk, bool kMirrored, bool kTransparent, bool kByteShuffle>
[[gnu::always_inline]] inline void DrawChunk(const uint8_t* src, uint8_t* dst, int32_t c,
                                             uint8_t key) {
  Chunk v;
  uint8_t* at;
  Compose<Chunk, kMirrored, kTransparent, kByteShuffle>(v, at, src, dst, c, key);
  Store(at, v);
}

// A row of at least one chunk, two chunks a turn. The last chunk is composed first, from the
// target as it stood before the row: composed after the chunk before it was stored, its load would
// overlap that store only in part, which the processor cannot forward and waits for (a 40-pixel
// transparent row took three times as long as an opaque one).
template <typename Chunk, bool kMirrored, bool kTransparent, bool kByteShuffle>
[[gnu::always_inline]] inline void DrawChunks(const uint8_t* src, uint8_t* dst, int32_t n,
                                              uint8_t key) {
  constexpr int32_t kPixels = sizeof(Chunk);
  const int32_t last = n - kPixels;
  Chunk tail;
  uint8_t* tailAt;
  Compose<Chunk, kMirrored, kTransparent, kByteShuffle>(tail, tailAt, src, dst, last, key);
  int32_t c = 0;
  for (; c + kPixels < last; c += 2 * kPixels) {
    DrawChunk<Chunk, kMirrored, kTransparent, kByteShuffle>(src, dst, c, key);
    DrawChunk<Chunk, kMirrored, kTransparent, kByteShuffle>(src, dst, c + kPixels, key);
  }
  if (c < last) DrawChunk<Chunk, kMirrored, kTransparent, kByteShuffle>(src, dst, c, key);
  Store(tailAt, tail);
}

template <typename Block, bool kMirrored, bool kTransparent>
[[gnu::always_inline]] inline void DrawRow(const uint8_t* src, uint8_t* dst, int32_t n,
                                           uint8_t key) {
  // The AVX2 build has the byte shuffle; its mirrored rows go 16 pixels at a time with it.
  constexpr bool kAvx2 = sizeof(Block) > sizeof(Block16);
  constexpr auto kBlockPixels = static_cast<int32_t>(sizeof(Block));
  constexpr auto kHalfPixels = static_cast<int32_t>(sizeof(Block16));
  constexpr auto kWordPixels = static_cast<int32_t>(sizeof(Word));
  if constexpr (!kMirrored && !kTransparent) {
    std::memcpy(dst, src, static_cast<size_t>(n));
    return;
  }
  if constexpr (!(kAvx2 && kMirrored)) {
    if (n >= kBlockPixels) {
      DrawChunks<Block, kMirrored, kTransparent, kAvx2>(src, dst, n, key);
      return;
    }
  }
  if (n >= kHalfPixels) {
    DrawChunks<Block16, kMirrored, kTransparent, kAvx2>(src, dst, n, key);
  } else if (n >= kWordPixels) {
    DrawChunks<Word, kMirrored, kTransparent, kAvx2>(src, dst, n, key);
  } else {
    constexpr int32_t kStep = kMirrored ? -1 : 1;
    for (int32_t c = 0; c < n; ++c) {
      const uint8_t v = src[c];
      if (!kTransparent || v != key) dst[c * kStep] = v;
    }
  }
}

// Row r of the picture goes to the target row that begins at start + r x TW. When every offset of
// the draw lies inside the target's pixel block, the rows go without a test; otherwise each row
// keeps only the part that lies inside.
template <typename Block, bool kMirrored, bool kTransparent>
[[gnu::always_inline]] inline void DrawRows(const Image& image, Image& target) {
  const int32_t w = image.width;
  const int32_t h = image.height;
  const int32_t stride = target.width;
  const int32_t block = target.size;
  const uint8_t* src = image.pixels.get();
  const uint8_t key = src[0];
  // A 16-bit row times a 16-bit width can pass the range of 32 bits.
  const int64_t start = int64_t{image.y} * stride + image.x;
  const int64_t end = start + int64_t{h - 1} * stride + w;
  if (start >= 0 && end <= block) {
    uint8_t* dst = target.pixels.get() + start + (kMirrored ? w - 1 : 0);
    if (!kMirrored && w == stride) {
      // The rows lie end to end in the target as in the picture (a background): one long row.
      DrawRow<Block, false, kTransparent>(src, dst, w * h, key);
      return;
    }
    for (int32_t r = 0; r < h; ++r, src += w, dst += stride) {
      DrawRow<Block, kMirrored, kTransparent>(src, dst, w, key);
    }
    return;
  }
  for (int32_t r = 0; r < h; ++r, src += w) {
    const int64_t base = start + int64_t{r} * stride;
    const int64_t lo = base > 0 ? base : 0;
    const int64_t hi = base + w < block ? base + w : block;
    if (lo >= hi) continue;
    const auto n = static_cast<int32_t>(hi - lo);
    if constexpr (kMirrored) {
      // Target offset t takes source column base + W - 1 - t.
      DrawRow<Block, true, kTransparent>(src + (base + w - hi), target.pixels.get() + (hi - 1), n,
                                         key);
    } else {
      DrawRow<Block, false, kTransparent>(src + (lo - base), target.pixels.get() + lo, n, key);
    }
  }
}

// The row drawers start on a 64-byte line: where their loops fall against the processor's 32-byte
// fetch windows otherwise moves with whatever code the linker puts before them, and one such shift
// of 16 bytes made the mirrored draw a fifth slower.
#define CARTOON_DRAW_ALIGNED __attribute__((aligned(64)))

template <bool kMirrored, bool kTransparent>
CARTOON_DRAW_ALIGNED void DrawRowsBaseline(const Image& image, Image& target) {
  DrawRows<Block16, kMirrored, kTransparent>(image, target);
}

#if defined(__x86_64__)
template <bool kMirrored, bool kTransparent>
__attribute__((target("avx2"))) CARTOON_DRAW_ALIGNED void DrawRowsAvx2(const Image& image,
                                                                       Image& target) {
  DrawRows<Block32, kMirrored, kTransparent>(image, target);
}
#endif

template <bool kMirrored, bool kTransparent>
void DrawRowsWith([[maybe_unused]] DrawInstructions instructions, const Image& image,
                  Image& target) {
#if defined(__x86_64__)
  if (instructions == DrawInstructions::kAvx2) {
    DrawRowsAvx2<kMirrored, kTransparent>(image, target);
    return;
  }
#endif
  DrawRowsBaseline<kMirrored, kTransparent>(image, target);
}

template <bool kMirrored>
void DrawInto(const Image& image, DrawInstructions instructions) {
  if (!image.visible || image.target == nullptr || image.size == 0) return;
  if (drawHandler) drawHandler(image, kMirrored);
  Image& target = *image.target;
  const bool inside = image.x >= 0 && image.y >= 0 && image.x + image.width <= target.width &&
                      image.y + image.height <= target.height;
  if (!inside && outOfTargetHandler) outOfTargetHandler(image);
  if (image.transparent) {
    DrawRowsWith<kMirrored, true>(instructions, image, target);
  } else {
    DrawRowsWith<kMirrored, false>(instructions, image, target);
  }
}

// The widest instructions this processor has (the processor's feature bits, read once by the
// run-time before main; AVX2 counts only where the operating system saves its registers).
DrawInstructions Widest() {
#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx2")) return DrawInstructions::kAvx2;
#endif
  return DrawInstructions::kBaseline;
}

}  // namespace

std::string QimEntryProblem(const QimHeader& header, int64_t bytesAfterHeader) {
  // A width or height of 0 is a picture of no pixels: it loads and draws nothing.
  const uint32_t pixelCount = uint32_t{header.width} * header.height;
  if (pixelCount > kMaxPixels) {
    return common::IntToStr(header.width) + " x " + common::IntToStr(header.height) +
           " pixels are more than a picture holds (65535)";
  }
  const int64_t paletteBytes = int64_t{header.colorCount} * 3;
  if (bytesAfterHeader < paletteBytes + pixelCount) {
    return "the entry ends before the " + common::IntToStr(static_cast<int32_t>(paletteBytes)) +
           " palette bytes and " + common::IntToStr(static_cast<int32_t>(pixelCount)) +
           " pixels its header announces";
  }
  return {};
}

std::string PaletteComponentProblem(const uint8_t* colors, uint16_t count) {
  const size_t components = size_t{count} * 3;
  for (size_t i = 0; i < components; ++i) {
    if (colors[i] > vga::kDacComponentMax) {
      return "colour " + common::IntToStr(static_cast<int32_t>(i / 3)) + " has a component of " +
             common::IntToStr(colors[i]) + ", above the DAC's 63";
    }
  }
  return {};
}

void CheckFadeTarget(const Image& image, std::string_view entryName) {
  const Palette& palette = *image.palette;
  const std::string problem = PaletteComponentProblem(palette.colors.get(), palette.count);
  if (!problem.empty()) Damaged(common::Cut(entryName, kEntryNameLength), problem);
}

void SetOutOfTargetHandler(OutOfTargetHandler handler) {
  outOfTargetHandler = std::move(handler);
}

void SetLoadHandler(LoadHandler handler) {
  loadHandler = std::move(handler);
}

void SetDrawHandler(DrawHandler handler) {
  drawHandler = std::move(handler);
}

Image::~Image() = default;

void Image::LoadInto(Image& image, std::string_view archiveName, std::string_view entryName,
                     bool withPalette) {
  const std::string entry = common::Cut(entryName, kEntryNameLength);
  std::unique_ptr<archive::Archive> archive = archive::Archive::Open(archiveName);

  uint8_t headerBytes[kQimHeaderSize];
  archive->SetBuffer(headerBytes);
  if (archive->Read(entry, kQimHeaderSize) != kQimHeaderSize) {
    Damaged(entry, "shorter than its 16-byte header");
  }
  const QimHeader header = DecodeQimHeader(headerBytes);
  // Checked before anything else is read: once the entry's bytes run out, a further read would
  // start the entry over and deliver its header again.
  const std::string problem = QimEntryProblem(header, archive->remaining);
  if (!problem.empty()) Damaged(entry, problem);
  const uint32_t pixelCount = uint32_t{header.width} * header.height;
  const int64_t paletteBytes = int64_t{header.colorCount} * 3;

  image.width = header.width;
  image.height = header.height;
  image.size = static_cast<uint16_t>(pixelCount);
  image.delay = header.delay;
  image.transparent = header.transparent != 0;
  image.name = common::Cut(entry, kImageNameLength);
  image.pixels = TakePixels(pixelCount, entry);

  bool complete = true;
  if (withPalette) {
    image.palette = Palette::Create(header.colorCount);
    complete =
        ReadFully(*archive, entry, image.palette->colors.get(), static_cast<size_t>(paletteBytes));
  } else {
    // Passed over by moving the file; the entry's count of bytes left stays as it is, which is
    // harmless because the pixel read is shorter than what is left and the archive closes after.
    complete = archive->file.Seek(archive->file.Position() + paletteBytes);
  }
  complete = complete && ReadFully(*archive, entry, image.pixels.get(), pixelCount);
  if (!complete) Damaged(entry, "the file ends inside the entry");

  image.target = BackBuffer;
  image.x = 0;
  image.y = 0;
  image.mirrored = false;
  image.Show();
  if (loadHandler) loadHandler(image, entry);
}

std::unique_ptr<Image> Image::Load(std::string_view archiveName, std::string_view entryName) {
  std::unique_ptr<Image> image = NewOrOverflow<Image>(APicture);
  LoadInto(*image, archiveName, entryName, false);
  return image;
}

std::unique_ptr<Image> Image::LoadWithPalette(std::string_view archiveName,
                                              std::string_view entryName) {
  std::unique_ptr<Image> image = NewOrOverflow<Image>(APicture);
  LoadInto(*image, archiveName, entryName, true);
  return image;
}

std::unique_ptr<Image> Image::Create(uint16_t width, uint16_t height) {
  std::unique_ptr<Image> image = NewOrOverflow<Image>(APicture);
  image->width = width;
  image->height = height;
  image->size = static_cast<uint16_t>(uint32_t{width} * height);
  image->pixels = TakePixels(image->size, "a picture");
  image->target = BackBuffer;
  image->Show();
  return image;
}

void Image::Draw() {
  if (mirrored) {
    DrawMirrored();
  } else {
    DrawPlain();
  }
}

void Image::DrawPlain() {
  DrawInto<false>(*this, Widest());
}

void Image::DrawMirrored() {
  DrawInto<true>(*this, Widest());
}

bool ProcessorHas(DrawInstructions instructions) {
  return instructions == DrawInstructions::kBaseline || Widest() == DrawInstructions::kAvx2;
}

void DrawWith(DrawInstructions instructions, const Image& image, bool mirrored) {
  if (mirrored) {
    DrawInto<true>(image, instructions);
  } else {
    DrawInto<false>(image, instructions);
  }
}

std::unique_ptr<ScreenImage> ScreenImage::LoadWithPalette(std::string_view archiveName,
                                                          std::string_view entryName) {
  std::unique_ptr<ScreenImage> screen = NewOrOverflow<ScreenImage>(APicture);
  LoadInto(*screen, archiveName, entryName, true);
  // Present and PutPixel work on 64000 bytes of rows of 320.
  if (screen->size < kScreenBytes) {
    Damaged(common::Cut(entryName, kEntryNameLength),
            common::IntToStr(screen->width) + " x " + common::IntToStr(screen->height) +
                " pixels cannot fill the 320 x 200 screen");
  }
  return screen;
}

std::unique_ptr<ScreenImage> ScreenImage::Create() {
  std::unique_ptr<ScreenImage> screen = NewOrOverflow<ScreenImage>(APicture);
  screen->width = vga::kScreenWidth;
  screen->height = vga::kScreenHeight;
  screen->size = static_cast<uint16_t>(kScreenBytes);
  screen->pixels = TakePixels(screen->size, "the screen");
  screen->target = BackBuffer;
  screen->Show();
  return screen;
}

void ScreenImage::PutPixel(int16_t px, int16_t py, uint8_t color) {
  const int32_t offset = int32_t{py} * kScreenStride + px;
  if (offset >= 0 && offset < size) pixels[static_cast<size_t>(offset)] = color;
}

}  // namespace engine
