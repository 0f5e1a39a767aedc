// IMGCONV as its users run it: the real binary, stdin closed, on PCX files made by the test, by
// Pillow and by ImageMagick. Pictures are compared by decoded pixels and colours.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "imgconv/pcx.h"
#include "imgconv/pcx_writer.h"
#include "imgconv/str_to_int.h"
#include "testsupport/files.h"
#include "testsupport/process.h"

namespace imgconv {

namespace {

using testsupport::Bytes;
using testsupport::EncodePcx;
using testsupport::GetU16;
using testsupport::Pcx;
using testsupport::PicturePcx;
using testsupport::PutU16;
using testsupport::ReadFile;
using testsupport::RunResult;
using testsupport::TempDir;
using testsupport::WriteFile;

// The two lines that UsageError(0) writes, each ended by a single line feed as the captured output
// holds them. The command-line tests compare the whole output with this text, so a reworded usage
// line has to be changed in both places.
const char kUsage[] =
    "Usage: IMGCONV F <Output QIM FileName> <Input PCX FileName> <IsTransparent? (1, 0)> "
    "<WaitVal>\n"
    "Or IMGCONV L <FileName> (file - list of names as there ^)\n";
const char kWrongTransparency[] = "Wrong 4th parameter (must be 1 or 0)\n";

// A QIM file taken apart. The fixed header is 16 bytes: the magic at 0, width at 4, height at 6,
// delay at 8, the transparency byte at 10, the key colour at 11, the colour count at 12 and the
// reserved word at 14. The palette follows with three bytes per colour, then the pixels. The zero
// defaults are what a test sees when the file was too short to hold a header.
struct Qim {
  std::string magic;
  uint16_t width = 0, height = 0, delay = 0;
  uint8_t transparent = 0, keyColor = 0;
  uint16_t colorCount = 0, reserved = 0;
  Bytes palette;
  Bytes pixels;
  size_t fileSize = 0;
};

// Reads the QIM file at path; its pixels are whatever follows the palette.
Qim ReadQim(const std::string& path) {
  const Bytes bytes = ReadFile(path);
  Qim qim;
  qim.fileSize = bytes.size();
  // A file without a full header gives back the defaults and its size, so the caller's comparisons
  // fail in the ordinary way instead of the lines below indexing past the end.
  if (bytes.size() < 16) return qim;
  qim.magic.assign(bytes.begin(), bytes.begin() + 4);
  qim.width = GetU16(bytes, 4);
  qim.height = GetU16(bytes, 6);
  qim.delay = GetU16(bytes, 8);
  qim.transparent = bytes[10];
  qim.keyColor = bytes[11];
  qim.colorCount = GetU16(bytes, 12);
  qim.reserved = GetU16(bytes, 14);
  // The palette end is held to the file's size. With 256 colours it is 16 + 768 = 784; a file of
  // 500 bytes would give a palette of 484 bytes and no pixels, never an iterator beyond the end.
  const size_t paletteEnd = std::min(bytes.size(), size_t{16} + qim.colorCount * 3u);
  qim.palette.assign(bytes.begin() + 16, bytes.begin() + static_cast<long>(paletteEnd));
  qim.pixels.assign(bytes.begin() + static_cast<long>(paletteEnd), bytes.end());
  return qim;
}

// Runs the program with the temporary directory as its working directory. Relative names such as
// out.qim therefore land there, and the messages repeat the short names the tests passed, not full
// paths.
RunResult Imgconv(const TempDir& dir, const std::vector<std::string>& args) {
  testsupport::RunOptions options;
  options.directory = dir.path();
  return testsupport::Run(IMGCONV_PATH, args, options);
}

// The names in a directory, sorted: shows that nothing but the expected files was left there.
std::vector<std::string> Listing(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  // A directory iterator promises no order, so the names are sorted by byte value. A list compared
  // with this one must be in the same order.
  std::sort(names.begin(), names.end());
  return names;
}

// A small valid picture for the command-line cases: 2 x 2 of colours 1, 2, 3, 4.
void WriteSmallPcx(const std::string& path) {
  WriteFile(path, EncodePcx(PicturePcx(2, 2, {1, 2, 3, 4})));
}

// ---------------------------------------------------------------------------------------------
// Pictures written by real image programs.

struct RgbPicture {
  int width = 0, height = 0;
  Bytes rgb;  // 3 bytes per pixel
};

// Up to 256 distinct colours, many of their indices and components at 192 or more, which the
// PCX body must escape.
RgbPicture PatternPicture(int width, int height, int colours) {
  // Colours repeat in a pattern of rows, columns and blocks of 5 x 3 pixels. The number i lies in
  // 0 to colours - 1, and the first component is 255 - i, so different numbers give different
  // colours as long as colours is at most 256. With 5 colours, the pixel at x 6, y 4 has i = (42 +
  // 124 + 1) % 5 = 2 and becomes 253, 74, 27.
  RgbPicture picture{width, height, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int i = (x * 7 + y * 31 + (x / 5) * (y / 3)) % colours;
      picture.rgb.push_back(static_cast<uint8_t>(255 - i));
      picture.rgb.push_back(static_cast<uint8_t>((i * 37) % 256));
      picture.rgb.push_back(static_cast<uint8_t>((i * 11 + 5) % 256));
    }
  }
  return picture;
}

// Writes a binary PPM: a text header with the highest component value 255, one line feed, then the
// raw bytes of the rows. Exactly one whitespace byte may stand between header and pixels,
// otherwise every component would shift by a byte.
void WritePpm(const std::string& path, const RgbPicture& picture) {
  const std::string head =
      "P6 " + std::to_string(picture.width) + " " + std::to_string(picture.height) + " 255\n";
  Bytes bytes(head.begin(), head.end());
  bytes.insert(bytes.end(), picture.rgb.begin(), picture.rgb.end());
  WriteFile(path, bytes);
}

// One run of an outside program. The writer's name picks the branch in the test, and the sizes
// pair an odd width with an even one because PCX lines may be padded and the padding must not
// reach the QIM pixels.
struct WriterCase {
  const char* writer;
  int width, height;
  int colours;  // fewer than 256: the writer's palette has unused entries
};

// GoogleTest finds this function by the argument's type and uses it to describe a failing
// parameter; without it the report would show the raw bytes of the struct.
void PrintTo(const WriterCase& c, std::ostream* os) {
  *os << c.writer << " " << c.width << "x" << c.height << " " << c.colours << " colours";
}

class ImgconvReadsRealWriters : public testing::TestWithParam<WriterCase> {};

// The same PPM goes through another program to PCX and then through IMGCONV to QIM. The writer is
// free to number its colours as it likes, so the test can't expect particular indices: it looks
// each pixel up in the QIM palette and compares that colour with the source.
TEST_P(ImgconvReadsRealWriters, KeepsEveryPixelsColourReducedToSixBits) {
  const WriterCase& c = GetParam();
  TempDir dir;
  const RgbPicture source = PatternPicture(c.width, c.height, c.colours);
  WritePpm(dir / "source.ppm", source);
  const std::string writer = c.writer;
  std::vector<std::string> command;
  if (writer == "pillow") {
    command = {IMGCONV_TESTDATA "/pillow_pcx.py", dir / "source.ppm", dir / "in.pcx"};
    const RunResult made = testsupport::Run(IMGCONV_PYTHON, command);
    ASSERT_EQ(made.exitCode, 0) << made.err;
  } else {
    // The palette type asks for one plane of indices with a palette at the end, the only layout
    // IMGCONV takes; a picture stored in three colour planes would be refused.
    command = {dir / "source.ppm", "-type", "Palette", dir / "in.pcx"};
    const RunResult made = testsupport::Run(IMGCONV_CONVERT, command);
    ASSERT_EQ(made.exitCode, 0) << made.err;
  }

  const RunResult run = Imgconv(dir, {"F", "out.qim", "in.pcx", "1", "9"});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(run.out, "in.pcx - converted to QIM\n");
  const Qim qim = ReadQim(dir / "out.qim");
  EXPECT_EQ(qim.magic, "QIM>");
  ASSERT_EQ(qim.width, c.width);
  ASSERT_EQ(qim.height, c.height);
  EXPECT_EQ(qim.delay, 9);
  EXPECT_EQ(qim.transparent, 1);
  EXPECT_EQ(qim.colorCount, 256);
  EXPECT_EQ(qim.reserved, 0);
  // This has to stop the test when it fails, since the loop below indexes the source by the QIM's
  // pixel number and a longer picture would run past its end. An exact count also shows that line
  // padding was dropped.
  ASSERT_EQ(qim.pixels.size(), size_t(c.width * c.height));
  EXPECT_EQ(qim.keyColor, qim.pixels[0]);
  // Wrong components are counted and reported once. A picture of 41 x 30 has 1230 pixels and 3690
  // components, and a check on each could bury the log.
  size_t wrong = 0;
  for (size_t i = 0; i < qim.pixels.size(); ++i) {
    for (size_t k = 0; k < 3; ++k) {
      // The source component loses its two low bits before the comparison, as the QIM palette
      // holds six bits: 253 in the source must appear as 63, and 74 as 18.
      if (qim.palette[qim.pixels[i] * 3 + k] != source.rgb[i * 3 + k] >> 2) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0u);
}

// Test names may hold only letters, digits and underscores, so the text of PrintTo with its spaces
// will not do here. The first case is named pillow_41x30_256colours.
INSTANTIATE_TEST_SUITE_P(
    Writers, ImgconvReadsRealWriters,
    testing::Values(WriterCase{"pillow", 41, 30, 256}, WriterCase{"pillow", 40, 30, 256},
                    WriterCase{"pillow", 13, 5, 5}, WriterCase{"imagemagick", 41, 30, 256},
                    WriterCase{"imagemagick", 40, 30, 256}, WriterCase{"imagemagick", 13, 5, 5}),
    [](const testing::TestParamInfo<WriterCase>& param) {
      return std::string(param.param.writer) + "_" + std::to_string(param.param.width) + "x" +
             std::to_string(param.param.height) + "_" + std::to_string(param.param.colours) +
             "colours";
    });

// Two refusals at different stages. The one-bit picture fails the check of version and depth with
// code 2. The true-colour picture has 8 bits per pixel, passes that check, and fails only because
// no palette marker stands where the palette should begin, with code 3.
TEST(ImgconvFailures, RefusesOneBitAndTrueColourPicturesOfARealWriter) {
  const struct {
    const char* picture;  // a Pillow image
    std::string message;
    int exitCode;
  } cases[] = {
      {"Image.new('1', (9, 4), 1)", "Wrong version or color depth of PCX-image", 2},
      // Three planes of 8 bits and no palette at the end: long enough to hold one.
      {"Image.new('RGB', (300, 30), (10, 20, 30))", "Wrong palette", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.picture);
    TempDir dir;
    // The PCX path reaches the script as an argument and is not pasted into its source, so no
    // character of the path needs quoting for Python.
    const std::string script =
        std::string("import sys\nfrom PIL import Image\n") + c.picture + ".save(sys.argv[1])";
    const RunResult made = testsupport::Run(IMGCONV_PYTHON, {"-c", script, dir / "in.pcx"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const RunResult run = Imgconv(dir, {"F", "out.qim", "in.pcx", "0", "0"});
    EXPECT_EQ(run.out, c.message + "\n");
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_FALSE(testsupport::FileExists(dir / "out.qim"));
  }
}

// ---------------------------------------------------------------------------------------------
// The decoder on hand-built bodies.

struct DecodeCase {
  // A PCX file with a body written out byte by byte and the picture it must give. The pixels may
  // not be empty, because the test reads the first of them as the expected key colour.
  const char* name;
  Pcx pcx;
  uint16_t width, height;
  Bytes pixels;  // the QIM rows
};

// Puts the given bytes into the file as the encoded body, unlike PicturePcx, which is handed
// pixels. The window's corners are inclusive, so width 7 gives xMax 6. Width and height must be at
// least 1: 0 would wrap to a corner at 65535.
Pcx Window(uint16_t width, uint16_t height, uint16_t bytesPerLine, Bytes body) {
  Pcx pcx;
  pcx.xMax = static_cast<uint16_t>(width - 1);
  pcx.yMax = static_cast<uint16_t>(height - 1);
  pcx.bytesPerLine = bytesPerLine;
  pcx.body = std::move(body);
  return pcx;
}

// Takes its picture by value and returns the changed copy, so calls can be nested inside a table
// row without touching another case.
Pcx WithEncoding(Pcx pcx, uint8_t encoding) {
  pcx.encoding = encoding;
  return pcx;
}

// Shifts both corners by the same amount, which keeps the size: a window from 0 to 1 moved by 10
// runs from 10 to 11 and is still two pixels wide. A decoder that took xMax + 1 for the width
// would see 12.
Pcx WithOrigin(Pcx pcx, uint16_t x, uint16_t y) {
  pcx.xMin = static_cast<uint16_t>(pcx.xMin + x);
  pcx.xMax = static_cast<uint16_t>(pcx.xMax + x);
  pcx.yMin = static_cast<uint16_t>(pcx.yMin + y);
  pcx.yMax = static_cast<uint16_t>(pcx.yMax + y);
  return pcx;
}

// The parentheses pick the constructor that fills n bytes with the value; braces would ask for a
// list of the two numbers.
Bytes Repeat(size_t n, uint8_t value) {
  return Bytes(n, value);
}

TEST(ImgconvDecoding, DecodesRunsLiteralsAndPaddingOfHandBuiltBodies) {
  // Two lines of seven pixels, each followed by a padding byte of 99. As 99 is no pixel value
  // here, it shows up at once if padding is copied.
  const Bytes sevenWide = {1, 2, 3, 4, 5, 6, 7, 99, 8, 9, 10, 11, 12, 13, 14, 99};
  // 65535 pixels in lines of 256 bytes: 65792 decoded bytes, more than 16 bits can count.
  Bytes tall(255 * 257);
  // The value depends on the row and the position, so a row read a byte too early or late doesn't
  // match. Byte 0 is 0, while byte 255, the first of row 1, is 1 + 255 % 7 = 4.
  for (size_t i = 0; i < tall.size(); ++i) tall[i] = static_cast<uint8_t>(i / 255 + i % 7);
  // The body is read in pieces of 65536 bytes: its byte 65535 is a run byte whose value lies in
  // the next piece. Two rows of 65535 bytes hold the first pixel of each.
  Bytes runAcrossPieces(65535, 1);
  runAcrossPieces[0] = 7;
  // 194 is 192 + 2, a run of two, and lands at index 65535 as the last byte of the first piece.
  // Its value 9 is the first byte of the next. The run fills decoded bytes 65535 and 65536, and
  // the first of these starts the second row, which gives the pixels 7 and 9.
  runAcrossPieces.push_back(194);
  runAcrossPieces.push_back(9);
  // Lines announced 65535 bytes long over 65535 rows: 4 GiB that a 3-byte body never fills.
  Bytes firstOfTallColumn(65535, 0);
  // The body of that case decodes to 5, 5, 5, 7, all within the first line. A picture one pixel
  // wide keeps only the first 5, and the other 65534 rows stay 0.
  firstOfTallColumn[0] = 5;
  // A body byte of 192 or more is a run byte: its low six bits count how often the next byte is
  // repeated. So 198, 5 is six fives, which fill a row of four and half of the next. A count of 0
  // still uses up its value byte, as in 192, 7. A colour of 192 or more can't be a literal and is
  // written as a run of one, such as 193, 200.
  const DecodeCase cases[] = {
      {"lines longer than the body can fill cost no memory", Window(1, 65535, 65535, {195, 5, 7}),
       1, 65535, firstOfTallColumn},
      {"a run of one writes one pixel", Window(1, 1, 2, {193, 200}), 1, 1, {200}},
      {"a run of 63 writes 63 pixels", Window(9, 7, 9, {255, 7}), 9, 7, Repeat(63, 7)},
      {"a run of 0 writes nothing", Window(2, 1, 2, {192, 7, 5, 6}), 2, 1, {5, 6}},
      {"a literal as the last byte is kept", Window(3, 1, 4, {194, 9, 4}), 3, 1, {9, 9, 4}},
      {"a run byte as the last byte ends the body",
       Window(4, 1, 4, {1, 2, 197}),
       4,
       1,
       {1, 2, 0, 0}},
      {"a short body leaves the rest 0", Window(2, 2, 2, {7}), 2, 2, {7, 0, 0, 0}},
      {"a body longer than the picture is cut", Window(2, 1, 2, {1, 2, 3, 255, 4}), 2, 1, {1, 2}},
      {"encoding byte 0 is decoded as runs",
       WithEncoding(Window(3, 1, 4, {195, 8}), 0),
       3,
       1,
       {8, 8, 8}},
      {"width 7 drops the 8th byte of each line",
       Window(7, 2, 8, sevenWide),
       7,
       2,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
      {"a run crosses a row", Window(4, 2, 4, {198, 5, 1, 2}), 4, 2, {5, 5, 5, 5, 5, 5, 1, 2}},
      {"a run byte that ends a piece of the body takes its value from the next",
       Window(1, 2, 65535, runAcrossPieces),
       1,
       2,
       {7, 9}},
      {"padded lines may pass 65535 bytes", PicturePcx(255, 257, tall), 255, 257, tall},
      {"the window may start away from 0",
       WithOrigin(Window(2, 1, 2, {3, 4}), 10, 5),
       2,
       1,
       {3, 4}},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFile(dir / "in.pcx", EncodePcx(c.pcx));
    const RunResult run = Imgconv(dir, {"F", "out.qim", "in.pcx", "0", "0"});
    ASSERT_EQ(run.exitCode, 0) << run.out;
    const Qim qim = ReadQim(dir / "out.qim");
    EXPECT_EQ(qim.width, c.width);
    EXPECT_EQ(qim.height, c.height);
    EXPECT_EQ(qim.pixels, c.pixels);
    // Header, full palette and pixels must account for the whole file, so neither line padding nor
    // leftover decoded bytes may follow the picture.
    EXPECT_EQ(qim.fileSize, 16u + 768u + c.pixels.size());
    // The key colour is the top-left pixel even in a picture that is not transparent.
    EXPECT_EQ(qim.keyColor, c.pixels[0]);
    EXPECT_EQ(qim.transparent, 0);
  }
}

// DecodePcxBody sees the body whole and PcxBodyDecoder sees it in two feeds; both must give the
// same pixels and the same final run count. This is what lets a large file be read piece by piece.
// A split after byte 2 parts 194 from its value 9, so the decoder has to remember an open run
// between feeds.
TEST(ImgconvDecoding, DecodesABodyFedInTwoPiecesAsItDecodesItWhole) {
  // Literals, runs of 0, 1 and 63, and a run byte last: every split falls somewhere of interest.
  const Bytes body = {1, 194, 9, 192, 4, 3, 255, 6, 193, 200, 5, 196};
  // The body decodes to 69 bytes: 1, two nines, nothing for the run of 0, 3, 63 sixes, 200 and 5.
  // The last byte, 196, has no value and writes nothing. A picture of 4 is full just before the
  // long run, one of 70 keeps one byte at 0, and one of 80 keeps eleven.
  for (const size_t pixelSize : {size_t{4}, size_t{70}, size_t{80}}) {
    Bytes whole(pixelSize, 0);
    const uint8_t wholeCount = DecodePcxBody(body.data(), body.size(), whole.data(), pixelSize);
    // Both ends are included, so the first or the second feed is sometimes empty; an empty feed
    // must leave the decoder's state as it was.
    for (size_t split = 0; split <= body.size(); ++split) {
      SCOPED_TRACE("pixels " + std::to_string(pixelSize) + ", split at " + std::to_string(split));
      Bytes pieces(pixelSize, 0);
      // The decoder writes straight into this buffer, which therefore has to outlive it and is
      // compared without any further call to finish the picture.
      PcxBodyDecoder decoder(pieces.data(), pixelSize);
      decoder.Feed(body.data(), split);
      decoder.Feed(body.data() + split, body.size() - split);
      EXPECT_EQ(pieces, whole);
      EXPECT_EQ(decoder.RunCount(), wholeCount);
    }
  }
}

TEST(ImgconvDecoding, ReducesEveryPaletteComponentToTheDacsSixBits) {
  Pcx pcx = PicturePcx(2, 1, {0, 1});
  // The bytes count 0 to 255 three times over. Since 256 leaves 1 when divided by 3, a given value
  // falls on a different component in each round, so red, green and blue all meet nearly the full
  // range.
  for (size_t i = 0; i < 768; ++i) pcx.palette[i] = static_cast<uint8_t>(i);
  // The first entry is replaced by edge values: 255 and 252 both drop to 63, and 3 drops to 0.
  // Rounding to the nearest step instead of cutting would turn 3 into 1.
  pcx.palette[0] = 255;
  pcx.palette[1] = 252;
  pcx.palette[2] = 3;
  TempDir dir;
  WriteFile(dir / "in.pcx", EncodePcx(pcx));
  ASSERT_EQ(Imgconv(dir, {"F", "out.qim", "in.pcx", "0", "0"}).exitCode, 0);
  const Qim qim = ReadQim(dir / "out.qim");
  Bytes expected(768);
  for (size_t i = 0; i < 768; ++i) expected[i] = static_cast<uint8_t>((i % 256) >> 2);
  expected[0] = 63;
  expected[1] = 63;
  expected[2] = 0;
  EXPECT_EQ(qim.palette, expected);
}

TEST(ImgconvDecoding, ConvertsAFullScreenWhoseBodyIsLongerThan65535Bytes) {
  // Every colour at 192 or more needs two body bytes: 128000 bytes for 64000 pixels.
  Bytes pixels(320 * 200);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(192 + (i % 64));
  const Pcx pcx = PicturePcx(320, 200, pixels);
  // Guards the test's own premise: if the encoder ever wrote a shorter body, the conversion would
  // pass without having crossed the 16-bit limit.
  ASSERT_GT(pcx.body.size(), 65535u);
  TempDir dir;
  WriteFile(dir / "in.pcx", EncodePcx(pcx));
  ASSERT_EQ(Imgconv(dir, {"F", "out.qim", "in.pcx", "1", "0"}).exitCode, 0);
  const Qim qim = ReadQim(dir / "out.qim");
  // 16 bytes of header, 768 of palette and 320 x 200 = 64000 pixels.
  EXPECT_EQ(qim.fileSize, 64784u);
  EXPECT_EQ(qim.colorCount, 256);
  EXPECT_TRUE(qim.pixels == pixels);
}

// qpk's kits write their pictures as PCX through EncodePcxFile: IMGCONV must take each back to
// its pixels and its palette exactly.
TEST(ImgconvPcxWriter, WritesPicturesThatImgconvTakesBackPixelForPixel) {
  struct Case {
    const char* what;
    uint16_t width, height;
    Bytes pixels;
  };
  // Index and value are the same, so all 256 colours occur once. Those from 192 up could be
  // mistaken for run bytes and must come back from runs of one.
  Bytes ramp(256);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<uint8_t>(i);
  // One row of 150 sevens and one of 150 times 200. A run holds at most 63, so a row needs runs of
  // 63, 63 and 24, and the second row's value is itself in the range of run bytes.
  Bytes longRuns(2 * 150, 7);
  std::fill(longRuns.begin() + 150, longRuns.end(), 200);
  const std::vector<Case> cases = {
      {"one pixel", 1, 1, {250}},
      {"an odd width, padded", 3, 2, {1, 2, 3, 4, 5, 6}},
      {"every colour once, those of 192 and more as runs of one", 16, 16, ramp},
      {"runs longer than 63", 150, 2, longRuns},
      {"a full screen", 320, 200, Bytes(64000, 193)},
  };
  Bytes palette(768);
  for (size_t i = 0; i < palette.size(); ++i) {
    const auto v = static_cast<uint8_t>(i % 64);
    // Six bits become eight by repeating the top two at the bottom: 63 becomes 255 and 32 becomes
    // 130. IMGCONV's shift right by two removes exactly these added bits, which is why the palette
    // must come back as i % 64 without any tolerance.
    palette[i] = static_cast<uint8_t>((v << 2) | (v >> 4));  // a DAC value widened
  }
  for (const Case& c : cases) {
    TempDir dir;
    WriteFile(dir / "in.pcx", EncodePcxFile(c.width, c.height, c.pixels.data(), palette.data()));
    ASSERT_EQ(Imgconv(dir, {"F", "out.qim", "in.pcx", "0", "0"}).exitCode, 0) << c.what;
    const Qim qim = ReadQim(dir / "out.qim");
    EXPECT_EQ(qim.width, c.width) << c.what;
    EXPECT_EQ(qim.height, c.height) << c.what;
    EXPECT_TRUE(qim.pixels == c.pixels) << c.what;
    // The first wrong entry ends the test, so a shifted palette gives one message with its index
    // and not up to 768.
    for (size_t i = 0; i < 768; ++i) ASSERT_EQ(qim.palette[i], i % 64) << c.what << " " << i;
  }
}

// The input has to be read before the output takes its place, or the picture would be lost. The
// listing shows that the exchange left no second file behind.
TEST(ImgconvConversion, ReplacesTheInputWhenTheOutputHasItsName) {
  TempDir dir;
  WriteSmallPcx(dir / "same.pcx");
  const RunResult run = Imgconv(dir, {"F", "same.pcx", "same.pcx", "0", "0"});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(ReadQim(dir / "same.pcx").pixels, (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(Listing(dir), std::vector<std::string>{"same.pcx"});
}

TEST(ImgconvConversion, RepeatsNamesWithControlsAndBrokenUtf8AsQuestionMarks) {
  TempDir dir;
  // The literal is split because a hex escape takes in every hex digit that follows: joined, the
  // digit 1 would become part of the escape. The byte 9b stands alone here, so it is not valid
  // UTF-8 and is shown as a question mark.
  const std::string escape =
      "\x1b[2J\x9b"
      "1m.pcx";
  const std::string cyrillic = "\xd0\xa1\xd0\xbd\xd0\xb5\xd0\xb3.pcx";
  WriteSmallPcx(dir / escape);
  WriteSmallPcx(dir / cyrillic);
  Bytes cut = EncodePcx(PicturePcx(2, 2, {1, 2, 3, 4}));
  // 200 bytes are fewer than the 128 of the header and the 769 of marker and palette, so this file
  // brings out a message that repeats the input's name. The Cyrillic name beside it is valid UTF-8
  // and must pass unchanged.
  cut.resize(200);
  WriteFile(dir / "short\xff.pcx", cut);
  EXPECT_EQ(Imgconv(dir, {"F", "a.qim", escape, "0", "0"}).out, "?[2J?1m.pcx - converted to QIM\n");
  EXPECT_EQ(Imgconv(dir, {"F", "b.qim", cyrillic, "0", "0"}).out,
            cyrillic + " - converted to QIM\n");
  EXPECT_EQ(Imgconv(dir, {"F", "c.qim", "short\xff.pcx", "0", "0"}).out,
            "PCX file short?.pcx is too short for its header and palette\n");
  EXPECT_EQ(Imgconv(dir, {"L", "\x1b]2;title\x07.lst"}).out,
            "Cannot open list file ?]2;title?.lst\n");
}

// ---------------------------------------------------------------------------------------------
// Failures.

struct FailureCase {
  // One unusable input and the single line it must produce. The optional keeps apart two cases
  // that a plain byte vector would merge: no file at all, and a file of no bytes.
  const char* name;
  std::optional<Bytes> file;  // none: no input file at all
  std::string message;        // the line written, without its line end
  int exitCode;
};

// Starts from a valid picture of 4 x 2 and lets the function alter it before it is encoded, so a
// case differs from a good file only in the fields it sets. Lambdas without captures convert to
// the plain function pointer.
Pcx Changed(void (*change)(Pcx&)) {
  Pcx pcx = PicturePcx(4, 2, {1, 2, 3, 4, 5, 6, 7, 8});
  change(pcx);
  return pcx;
}

TEST(ImgconvFailures, RefusesUnusablePicturesWithOneLineAndWritesNoOutput) {
  // The unchanged picture, from which the short case takes the first 896 bytes: one fewer than the
  // 128 + 769 = 897 that header, marker and palette need together.
  const Bytes valid = EncodePcx(Changed([](Pcx&) {}));
  // Sizes come from inclusive corners: xMin 4 with xMax 3 gives width 0, and yMin 5 with yMax 1
  // gives height -3. A picture of 256 x 256 has 65536 pixels, one over the limit. The line length
  // covers all planes, so no planes means lines of 0 bytes. A missing picture ends with exit code
  // 0, so there the message alone tells of the failure.
  const FailureCase cases[] = {
      {"missing file", std::nullopt, "PCX file not found", 0},
      {"not a PCX", EncodePcx(Changed([](Pcx& p) { p.manufacturer = 11; })), "This is not PCX file",
       1},
      {"empty file", Bytes{}, "This is not PCX file", 1},
      {"version 4", EncodePcx(Changed([](Pcx& p) { p.version = 4; })),
       "Wrong version or color depth of PCX-image", 2},
      {"4 bits per pixel", EncodePcx(Changed([](Pcx& p) { p.bitsPerPixel = 4; })),
       "Wrong version or color depth of PCX-image", 2},
      {"16 colours in four planes of 1 bit", EncodePcx(Changed([](Pcx& p) {
         p.bitsPerPixel = 1;
         p.planes = 4;
       })),
       "Wrong version or color depth of PCX-image", 2},
      {"no palette marker", EncodePcx(Changed([](Pcx& p) { p.marker = 0; })), "Wrong palette", 3},
      {"shorter than header and palette", Bytes(valid.begin(), valid.begin() + 896),
       "PCX file in.pcx is too short for its header and palette", 65},
      {"width 0", EncodePcx(Changed([](Pcx& p) { p.xMin = 4; })),
       "PCX file in.pcx describes no picture: 0 x 2 pixels", 65},
      {"negative height", EncodePcx(Changed([](Pcx& p) { p.yMin = 5; })),
       "PCX file in.pcx describes no picture: 4 x -3 pixels", 65},
      {"65536 pixels", EncodePcx(Changed([](Pcx& p) {
         p.xMax = 255;
         p.yMax = 255;
         p.bytesPerLine = 256;
       })),
       "PCX picture in.pcx of 256 x 256 pixels is larger than 65535 pixels", 65},
      // Products of 2^32 and 2^31 pixels: neither may wrap to a small picture.
      {"65536 x 65536 pixels", EncodePcx(Changed([](Pcx& p) {
         p.xMax = 65535;
         p.yMax = 65535;
         // bytesPerLine is a 16-bit field and can't reach 65536 on its own. Two planes make lines
         // of 131070 bytes, long enough for the width, so the pixel count is the only thing wrong
         // with this file.
         p.planes = 2;
         p.bytesPerLine = 65535;
       })),
       "PCX picture in.pcx of 65536 x 65536 pixels is larger than 65535 pixels", 65},
      {"32768 x 65536 pixels", EncodePcx(Changed([](Pcx& p) {
         p.xMax = 32767;
         p.yMax = 65535;
         p.bytesPerLine = 32768;
       })),
       "PCX picture in.pcx of 32768 x 65536 pixels is larger than 65535 pixels", 65},
      {"lines shorter than the width", EncodePcx(Changed([](Pcx& p) { p.bytesPerLine = 3; })),
       "PCX file in.pcx has lines of 3 bytes, shorter than its width of 4", 65},
      {"no planes", EncodePcx(Changed([](Pcx& p) { p.planes = 0; })),
       "PCX file in.pcx has lines of 0 bytes, shorter than its width of 4", 65},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (c.file) WriteFile(dir / "in.pcx", *c.file);
    const RunResult run = Imgconv(dir, {"F", "out.qim", "in.pcx", "1", "0"});
    EXPECT_EQ(run.out, c.message + "\n");
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(Listing(dir),
              c.file ? std::vector<std::string>{"in.pcx"} : std::vector<std::string>{});
  }
}

// On Linux a directory can be opened for reading and only the read fails. The program has to
// report it just as it reports a missing file, with the exit code of that case: 0 for a picture,
// 66 for a list.
TEST(ImgconvFailures, TakesADirectoryForAFileThatCannotBeOpened) {
  const struct {
    std::vector<std::string> args;
    std::string out;
    int exitCode;
  } cases[] = {
      {{"F", "out.qim", "folder", "1", "0"}, "PCX file not found\n", 0},
      {{"L", "folder"}, "Cannot open list file folder\n", 66},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    TempDir dir;
    std::filesystem::create_directory(dir / "folder");
    const RunResult run = Imgconv(dir, c.args);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(Listing(dir), std::vector<std::string>{"folder"});
  }
}

// The header is refused before the output is touched, so a failed run can't cost the user the
// picture made earlier.
TEST(ImgconvFailures, KeepsAnExistingOutputWhenTheConversionFails) {
  TempDir dir;
  WriteFile(dir / "in.pcx", EncodePcx(Changed([](Pcx& p) { p.planes = 0; })));
  WriteFile(dir / "out.qim", std::string("earlier picture"));
  EXPECT_EQ(Imgconv(dir, {"F", "out.qim", "in.pcx", "1", "0"}).exitCode, 65);
  const Bytes kept = ReadFile(dir / "out.qim");
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "earlier picture");
}

// The two outputs fail at different points. In a folder that doesn't exist no file can be created
// at all. A directory with the output's name stops the finished file from taking its place, and by
// then there may be a temporary file to remove. Both cases have the directory, so the expected
// listing is the same.
TEST(ImgconvFailures, ReportsAnOutputThatCannotBeWrittenAndLeavesNoTemporaryFile) {
  const struct {
    const char* output;
    std::string message;
  } cases[] = {
      {"missing/out.qim", "Cannot create QIM file missing/out.qim"},
      {"taken", "Cannot write QIM file taken"},  // a directory of that name
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    TempDir dir;
    WriteSmallPcx(dir / "in.pcx");
    std::filesystem::create_directory(dir / "taken");
    const RunResult run = Imgconv(dir, {"F", c.output, "in.pcx", "1", "0"});
    EXPECT_EQ(run.out, c.message + "\n");
    EXPECT_EQ(run.exitCode, 73);
    EXPECT_EQ(Listing(dir), (std::vector<std::string>{"in.pcx", "taken"}));
  }
}

// ---------------------------------------------------------------------------------------------
// The output file.

// The QIM file of WriteSmallPcx's picture.
bool HoldsTheSmallPicture(const std::string& path) {
  // Used where the test is about where the file lands and not about decoding: magic, size and
  // pixels are enough to tell a converted picture from old contents.
  const Qim qim = ReadQim(path);
  return qim.magic == "QIM>" && qim.width == 2 && qim.height == 2 &&
         qim.pixels == Bytes{1, 2, 3, 4};
}

std::string Text(const std::string& path) {
  const Bytes bytes = ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

// The output is first written under a temporary name in the same folder. If that name could be
// foreseen and an existing link were opened, the picture would go into the file the link points
// to. The converted picture must be in out.qim, the linked file unchanged, and all five links
// still in place.
TEST(ImgconvOutputFile, NeverWritesThroughALinkWaitingBesideTheOutput) {
  TempDir dir;
  WriteSmallPcx(dir / "in.pcx");
  WriteFile(dir / "victim", std::string("kept"));
  // Every name a fixed temporary name could take, a link to the victim in each.
  const std::vector<std::string> traps = {"out.qim.imgconv-tmp", "out.qim.tmp", ".imgconv-tmp",
                                          "out.qim~", ".out.qim"};
  for (const std::string& trap : traps) std::filesystem::create_symlink("victim", dir / trap);
  const RunResult run = Imgconv(dir, {"F", "out.qim", "in.pcx", "0", "0"});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_TRUE(HoldsTheSmallPicture(dir / "out.qim"));
  EXPECT_EQ(Text(dir / "victim"), "kept");
  std::vector<std::string> expected = traps;
  expected.insert(expected.end(), {"in.pcx", "out.qim", "victim"});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Listing(dir), expected);
}

// Renaming a finished file over out.qim would replace the link itself. The program therefore has
// to find the file at the end of the chain and replace that one, creating it if it isn't there
// yet. The link's text is compared afterwards to show it was not rewritten.
TEST(ImgconvOutputFile, ReplacesTheFileALinkNamesAndKeepsTheLink) {
  const struct {
    const char* name;
    std::string link;    // the link's text; a leading '@' stands for the test's directory
    std::string target;  // where the picture lands, in the test's directory
    bool targetExists;
  } cases[] = {
      {"a relative link to a file in another directory", "pictures/real.qim", "pictures/real.qim",
       true},
      {"an absolute link", "@/pictures/real.qim", "pictures/real.qim", true},
      {"a link to a link", "hop.qim", "pictures/real.qim", true},
      {"a link to a file not yet there", "pictures/new.qim", "pictures/new.qim", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteSmallPcx(dir / "in.pcx");
    std::filesystem::create_directory(dir / "pictures");
    WriteFile(dir / "pictures/real.qim", std::string("old picture"));
    // This second link is made in every case, though only one goes through it, so that a single
    // expected listing serves them all.
    std::filesystem::create_symlink("pictures/real.qim", dir / "hop.qim");
    // The temporary directory's path is known only inside the loop, so the table writes @ for it:
    // "@/pictures/real.qim" becomes the directory's path followed by "/pictures/real.qim".
    const std::string link = c.link[0] == '@' ? dir.path() + c.link.substr(1) : c.link;
    std::filesystem::create_symlink(link, dir / "out.qim");
    const RunResult run = Imgconv(dir, {"F", "out.qim", "in.pcx", "0", "0"});
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "out.qim"));
    EXPECT_EQ(std::filesystem::read_symlink(dir / "out.qim").string(), link);
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "hop.qim"));
    EXPECT_TRUE(HoldsTheSmallPicture(dir / c.target));
    // The folder of the real file is listed as well as the one holding the link, since a leftover
    // temporary file could lie in either.
    const std::vector<std::string> pictures = c.targetExists
                                                  ? std::vector<std::string>{"real.qim"}
                                                  : std::vector<std::string>{"new.qim", "real.qim"};
    std::vector<std::string> inPictures;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "pictures")) {
      inPictures.push_back(entry.path().filename().string());
    }
    std::sort(inPictures.begin(), inPictures.end());
    EXPECT_EQ(inPictures, pictures);
    EXPECT_EQ(Listing(dir), (std::vector<std::string>{"hop.qim", "in.pcx", "out.qim", "pictures"}));
  }
}

// A link in a sticky folder that anyone may write is followed only where the kernel's protection
// of links would follow it: its owner the one who follows, or the folder's owner.
TEST(ImgconvOutputFile, FollowsALinkInAStickyWorldWritableFolderOnlyAsTheKernelWould) {
  // Only root may give a link to another user and start a program as one; for other users the test
  // is skipped, not failed.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run IMGCONV as another user";
  // Must stay equal to the number in the setpriv arguments below, since the case of the follower's
  // own link depends on both being the same user.
  constexpr uid_t kNobody = 65534;
  constexpr uid_t kStranger = 4321;  // neither the follower nor the folder's owner
  const struct {
    const char* name;
    mode_t folderMode;
    uid_t linkOwner;
    bool followed;
  } cases[] = {
      {"a stranger's link in a sticky folder anyone may write", 01777, kStranger, false},
      {"the follower's own link there", 01777, kNobody, true},
      {"the folder owner's link there", 01777, 0, true},
      {"a stranger's link in a folder that is not sticky", 0777, kStranger, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteSmallPcx(dir / "in.pcx");
    std::filesystem::create_directory(dir / "pictures");
    WriteFile(dir / "pictures/real.qim", std::string("old picture"));
    // The program runs as another user than the one who made this folder, and replacing a file
    // needs write permission on its folder. Without this the cases that follow the link would fail
    // for a reason that has nothing to do with the link.
    ASSERT_EQ(::chmod((dir / "pictures").c_str(), 0777), 0);
    std::filesystem::create_symlink("pictures/real.qim", dir / "out.qim");
    // lchown changes the link itself, where chown would go through it and change the owner of the
    // picture.
    ASSERT_EQ(::lchown((dir / "out.qim").c_str(), c.linkOwner, c.linkOwner), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), c.folderMode), 0);
    testsupport::RunOptions options;
    options.directory = dir.path();
    // setpriv changes user and group, drops root's further groups and then runs IMGCONV in its own
    // place, so the exit code and output received here are those of IMGCONV.
    const RunResult run = testsupport::Run("/usr/bin/setpriv",
                                           {"--reuid=65534", "--regid=65534", "--clear-groups",
                                            IMGCONV_PATH, "F", "out.qim", "in.pcx", "0", "0"},
                                           options);
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "out.qim"));
    if (c.followed) {
      EXPECT_EQ(run.exitCode, 0) << run.out;
      EXPECT_TRUE(HoldsTheSmallPicture(dir / "pictures/real.qim"));
    } else {
      EXPECT_EQ(run.out, "Cannot create QIM file out.qim\n");
      EXPECT_EQ(run.exitCode, 73);
      EXPECT_EQ(Text(dir / "pictures/real.qim"), "old picture");
    }
    EXPECT_EQ(Listing(dir), (std::vector<std::string>{"in.pcx", "out.qim", "pictures"}));
    ASSERT_EQ(::chmod(dir.path().c_str(), 0700), 0);
  }
}

TEST(ImgconvOutputFile, GivesTheNewPictureThePermissionsOfTheFileItReplaces) {
  const struct {
    std::optional<mode_t> existing;  // none: no file yet
    mode_t expected;
  } cases[] = {
      {0640, 0640}, {0604, 0604},
      {0444, 0444},  // read-only: replaced all the same, since the directory allows it
      {0755, 0755}, {std::nullopt, 0644},  // a new file: 0666 less the umask of 022
  };
  // The umask belongs to the whole process and passes to the programs it starts. Setting it to 022
  // makes the new file's mode predictable, 0666 less 022 being 0644, whatever the caller had set.
  const mode_t umaskBefore = umask(022);
  for (const auto& c : cases) {
    // The trace shows the mode in decimal, so 0640 appears as 416.
    SCOPED_TRACE(c.existing ? std::to_string(*c.existing) : "new");
    TempDir dir;
    WriteSmallPcx(dir / "in.pcx");
    if (c.existing) {
      WriteFile(dir / "out.qim", std::string("old picture"));
      // The mode is set after the file is written because the umask would trim the mode of a file
      // being created, while chmod applies it as given.
      ASSERT_EQ(chmod((dir / "out.qim").c_str(), *c.existing), 0);
    }
    const RunResult run = Imgconv(dir, {"F", "out.qim", "in.pcx", "0", "0"});
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_TRUE(HoldsTheSmallPicture(dir / "out.qim"));
    struct stat status {};
    ASSERT_EQ(stat((dir / "out.qim").c_str(), &status), 0);
    // The mask removes the file type and keeps the permission bits together with set-user,
    // set-group and sticky, so one of these added by mistake would also be noticed.
    EXPECT_EQ(status.st_mode & 07777, c.expected);
    EXPECT_EQ(Listing(dir), (std::vector<std::string>{"in.pcx", "out.qim"}));
  }
  umask(umaskBefore);
}

// A FIFO or a device can't be replaced by a finished file of the same name: the reader would wait
// at the old one and the node would be gone. The bytes must go into the existing node, and it must
// still be of the same type afterwards.
TEST(ImgconvOutputFile, WritesAFifoOrADeviceDirectly) {
  TempDir dir;
  WriteSmallPcx(dir / "in.pcx");
  ASSERT_EQ(mkfifo((dir / "pipe.qim").c_str(), 0600), 0);
  // Open for reading before the program runs, so that its opening does not wait and the bytes
  // it writes (fewer than a pipe holds) wait for us; a program that never opens the FIFO leaves
  // it empty rather than the test waiting for ever.
  const int reader = open((dir / "pipe.qim").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const RunResult run = Imgconv(dir, {"F", "pipe.qim", "in.pcx", "0", "0"});
  Bytes received(65536);
  const ssize_t length = read(reader, received.data(), received.size());
  close(reader);
  // A failed read returns -1, which would turn into a huge size; it counts as no bytes, and the
  // size check below then fails.
  received.resize(length > 0 ? static_cast<size_t>(length) : 0);
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(received.size(), 16u + 768u + 4u);
  EXPECT_EQ(Bytes(received.end() - 4, received.end()), (Bytes{1, 2, 3, 4}));
  EXPECT_TRUE(std::filesystem::is_fifo(dir / "pipe.qim"));
  EXPECT_EQ(Listing(dir), (std::vector<std::string>{"in.pcx", "pipe.qim"}));

  // The device written to: as root a null device of the test's own, since a converter that
  // wrongly renamed over it would replace the machine's /dev/null; otherwise /dev/null itself,
  // whose folder no other user can write.
  std::string device = "/dev/null";
  std::vector<std::string> listed = {"in.pcx", "pipe.qim"};
  // Device 1, 3 is the null device on Linux. Making a node can be forbidden even to root, for
  // instance in a container; the test then keeps /dev/null and the shorter listing.
  if (geteuid() == 0 && mknod((dir / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
    device = dir / "null";
    listed = {"in.pcx", "null", "pipe.qim"};
  }
  const RunResult toNull = Imgconv(dir, {"F", device, "in.pcx", "0", "0"});
  EXPECT_EQ(toNull.exitCode, 0) << toNull.out;
  EXPECT_TRUE(std::filesystem::is_character_file(device));
  EXPECT_EQ(Listing(dir), listed);
}

// A signal that arrives between creating the temporary file and putting it in place must not leave
// that file behind. The program also has to end by the signal itself and not by an exit code, so
// that whoever started it can tell it was interrupted.
TEST(ImgconvOutputFile, RemovesItsTemporaryFileWhenASignalEndsItAndDiesOfThatSignal) {
  // A list of two pictures, the signal sent as a picture is written: at the first, no file was
  // there yet and none may be left; at the second, the first is converted. The second's file
  // was there before and stays as it was.
  const struct {
    int signal;
    int atWrite;  // the write to a file that the signal interrupts
  } cases[] = {
      {SIGINT, 1}, {SIGTERM, 1}, {SIGHUP, 1}, {SIGINT, 2}, {SIGTERM, 2}, {SIGHUP, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.signal)) + " at write " + std::to_string(c.atWrite));
    TempDir dir;
    WriteSmallPcx(dir / "in.pcx");
    WriteFile(dir / "list.txt", std::string("first.qim\nin.pcx\n0\n0\nsecond.qim\nin.pcx\n0\n0\n"));
    WriteFile(dir / "second.qim", std::string("earlier picture"));
    testsupport::RunOptions options;
    options.directory = dir.path();
    // The environment makes the chosen write raise the signal, so the moment is the same in each
    // run and needs no timing. Each picture counts as one write: number 2 falls in the second
    // group of the list.
    options.env = testsupport::KillAtWriteEnv(KILL_AT_WRITE, "KILL_AT_WRITE", c.atWrite, c.signal);
    const RunResult run = testsupport::Run(IMGCONV_PATH, {"L", "list.txt"}, options);
    EXPECT_EQ(run.signal, c.signal) << run.out;
    EXPECT_EQ(Text(dir / "second.qim"), "earlier picture");
    std::vector<std::string> expected = {"in.pcx", "list.txt", "second.qim"};
    if (c.atWrite == 2) {
      EXPECT_TRUE(HoldsTheSmallPicture(dir / "first.qim"));
      // Inserted at the front because first.qim sorts before in.pcx, which keeps the list in the
      // order Listing returns.
      expected.insert(expected.begin(), "first.qim");
    }
    EXPECT_EQ(Listing(dir), expected);
  }
}

TEST(ImgconvOutputFile, WritesUnderANameAsLongAsTheFileSystemAllows) {
  // Common Linux file systems allow 255 bytes in a name. A temporary name made by adding to the
  // output's name would not fit: with 12 more characters, 244 already becomes 256. The temporary
  // name therefore can't simply grow with the output's.
  for (const size_t length : {size_t{244}, size_t{250}, size_t{255}}) {
    SCOPED_TRACE(length);
    TempDir dir;
    WriteSmallPcx(dir / "in.pcx");
    const std::string name = std::string(length - 4, 'n') + ".qim";
    const RunResult run = Imgconv(dir, {"F", name, "in.pcx", "0", "0"});
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_TRUE(HoldsTheSmallPicture(dir / name));
    EXPECT_EQ(Listing(dir), (std::vector<std::string>{"in.pcx", name}));
  }
}

// A file whose name is the first 255 characters already exists, so a path that was silently cut
// would overwrite or read it. All cases must end with code 64, that file unchanged and no output
// made.
TEST(ImgconvNames, RefusesPathsLongerThan255CharactersAndTouchesNothing) {
  // 256 characters: cut to 255 they would name the existing file "cut".
  const std::string longName = std::string(255, 'n') + "x";
  const std::string cut = std::string(255, 'n');
  const std::string tooLong = "The path \"" + longName + "\" is longer than 255 characters\n";
  // A path from the command line is known whole and is repeated whole. The list reader keeps only
  // 255 characters of a line, so the message can show just those, followed by dots.
  const std::string inList =
      "A path in the list is longer than 255 characters: \"" + cut + "...\"\n";
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string list;
    std::string out;
  } cases[] = {
      {"the output", {"F", longName, "in.pcx", "0", "0"}, "", tooLong},
      {"the picture", {"F", "out.qim", longName, "0", "0"}, "", tooLong},
      {"the list file", {"L", longName}, "", tooLong},
      {"an output in the list", {"L", "list.txt"}, longName + "\nin.pcx\n0\n0\n", inList},
      {"a picture in the list", {"L", "list.txt"}, "out.qim\n" + longName + "\n0\n0\n", inList},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteSmallPcx(dir / "in.pcx");
    WriteFile(dir / cut, std::string("kept"));
    // Written in every case, empty where the list isn't used, so the expected listing doesn't
    // depend on the case.
    WriteFile(dir / "list.txt", c.list);
    const RunResult run = Imgconv(dir, c.args);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.exitCode, 64);
    EXPECT_EQ(Text(dir / cut), "kept");
    std::vector<std::string> expected = {"in.pcx", "list.txt", cut};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Listing(dir), expected);
  }
}

TEST(ImgconvNames, ShowsControlBytesOfANameAsQuestionMarks) {
  TempDir dir;
  const std::string name = "in\x1b[2J\x07.pcx";
  WriteSmallPcx(dir / name);
  // Three ways by which a name reaches the console: the line of a success, a list file that
  // doesn't exist, and an output in a folder that doesn't exist. Each control byte becomes one
  // question mark, and the printable rest of an escape sequence stays.
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"F", "out.qim", name, "0", "0"}, "in?[2J?.pcx - converted to QIM\n"},
      {{"L", "none\r.lst"}, "Cannot open list file none?.lst\n"},
      {{"F", "no\x1b/out.qim", name, "0", "0"}, "Cannot create QIM file no?/out.qim\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    EXPECT_EQ(Imgconv(dir, c.args).out, c.out);
  }
}

// ---------------------------------------------------------------------------------------------
// Memory.

// A 4 x 2 picture whose body is followed by zeros up to a file of fileSize bytes, written as a
// sparse file: the zeros take no room on the disk.
void WriteSparsePcx(const std::string& path, uint64_t fileSize) {
  // The last 769 bytes are the palette marker and the 768 palette bytes. They have to stand at the
  // very end of the file, so they are held back until it has grown.
  const Bytes whole = EncodePcx(PicturePcx(4, 2, {1, 2, 3, 4, 5, 6, 7, 8}));
  const Bytes tail(whole.end() - 769, whole.end());
  WriteFile(path, Bytes(whole.begin(), whole.end() - 769));
  // Growing a file fills it with zeros without storing them. fileSize must be at least 128 + 8 +
  // 769 = 905, the size of the whole picture; a smaller one would cut into the body.
  std::filesystem::resize_file(path, fileSize - tail.size());
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out.write(reinterpret_cast<const char*>(tail.data()), static_cast<std::streamsize>(tail.size()));
}

TEST(ImgconvMemory, TakesNoMoreMemoryForAnEightGibibyteFileThanForASmallOne) {
  TempDir dir;
  WriteSparsePcx(dir / "small.pcx", 128 + 8 + 769);
  WriteSparsePcx(dir / "huge.pcx", uint64_t{8} << 30);
  // 8 GiB is 2 to the 33rd, which is 0 in 32 bits, so a size kept in 32 bits would be caught too.
  // The check makes sure the large file really has that size before anything is concluded from it.
  ASSERT_EQ(std::filesystem::file_size(dir / "huge.pcx"), uint64_t{8} << 30);
  const RunResult small = Imgconv(dir, {"F", "small.qim", "small.pcx", "0", "0"});
  const RunResult huge = Imgconv(dir, {"F", "huge.qim", "huge.pcx", "0", "0"});
  ASSERT_EQ(small.exitCode, 0) << small.out;
  ASSERT_EQ(huge.exitCode, 0) << huge.out;
  // The zeros after the eight pixels decode as further pixels beyond the picture and must be
  // dropped, so both files give the same output to the byte.
  EXPECT_EQ(ReadFile(dir / "huge.qim"), ReadFile(dir / "small.qim"));
  EXPECT_EQ(ReadQim(dir / "huge.qim").pixels, (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
  // A piece of the body and the picture: far below the 8 GiB a whole read would take. The
  // margin is for the allocator and the sanitizers' own bookkeeping.
  EXPECT_LT(huge.maxRssKiB, small.maxRssKiB + 4096)
      << "small " << small.maxRssKiB << " KiB, huge " << huge.maxRssKiB << " KiB";
}

// ---------------------------------------------------------------------------------------------
// The command line.

struct CommandCase {
  // One command line with its full output. An empty delay says that no output file may exist
  // afterwards, and transparent can be left out of a row where it is 0.
  std::vector<std::string> args;
  std::string out;
  int exitCode;
  std::optional<uint16_t> delay;  // set when out.qim is written
  uint8_t transparent = 0;
};

TEST(ImgconvCommandLine, ChecksModeCountTransparencyAndWaitValue) {
  const std::string converted = "in.pcx - converted to QIM\n";
  // The mode is one letter in either case, and the number of arguments must fit it exactly.
  // Transparency is judged on the whole number, so 256 is refused and not cut to 0. The wait value
  // is never refused: text that is no number, or is beyond 32 bits, counts as 0, and other values
  // keep their low 16 bits, so 65537 gives 1 and -1 gives 65535.
  const CommandCase cases[] = {
      {{}, kUsage, 0, {}},
      {{"Fx", "out.qim", "in.pcx", "1", "0"}, kUsage, 0, {}},
      {{"F", "out.qim", "in.pcx", "1"}, kUsage, 0, {}},
      {{"F", "out.qim", "in.pcx", "1", "0", "0"}, kUsage, 0, {}},
      {{"L"}, kUsage, 0, {}},
      {{"l", "list.txt", "more"}, kUsage, 0, {}},
      // The transparency is checked before the PCX file is opened: none.pcx does not exist.
      {{"F", "out.qim", "none.pcx", "2", "0"}, kWrongTransparency, 1, {}},
      {{"F", "out.qim", "none.pcx", "-1", "0"}, kWrongTransparency, 1, {}},
      {{"F", "out.qim", "none.pcx", "256", "0"}, kWrongTransparency, 1, {}},
      {{"F", "out.qim", "none.pcx", "yes", "0"}, kWrongTransparency, 1, {}},
      {{"F", "out.qim", "none.pcx", "", "0"}, kWrongTransparency, 1, {}},
      {{"F", "out.qim", "in.pcx", "1", "3"}, converted, 0, 3, 1},
      {{"f", "out.qim", "in.pcx", "1", "3"}, converted, 0, 3, 1},
      {{"F", "out.qim", "in.pcx", "$1", "0"}, converted, 0, 0, 1},
      {{"F", "out.qim", "in.pcx", " +0", "0"}, converted, 0, 0, 0},
      {{"F", "out.qim", "in.pcx", "0", "soon"}, converted, 0, 0},
      {{"F", "out.qim", "in.pcx", "0", "$10"}, converted, 0, 16},
      {{"F", "out.qim", "in.pcx", "0", "65536"}, converted, 0, 0},
      {{"F", "out.qim", "in.pcx", "0", "65537"}, converted, 0, 1},
      {{"F", "out.qim", "in.pcx", "0", "-1"}, converted, 0, 65535},
      {{"F", "out.qim", "in.pcx", "0", "2147483648"}, converted, 0, 0},
  };
  for (const CommandCase& c : cases) {
    std::string trace;
    // The brackets make an empty argument or a leading space visible in the trace.
    for (const std::string& arg : c.args) trace += "[" + arg + "] ";
    SCOPED_TRACE(trace);
    TempDir dir;
    WriteSmallPcx(dir / "in.pcx");
    const RunResult run = Imgconv(dir, c.args);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.exitCode, c.exitCode);
    // Checks both directions, a file that is missing and one that shouldn't be there, and stops
    // before the lines below try to read an absent output.
    ASSERT_EQ(testsupport::FileExists(dir / "out.qim"), c.delay.has_value());
    if (c.delay) {
      const Qim qim = ReadQim(dir / "out.qim");
      EXPECT_EQ(qim.delay, *c.delay);
      EXPECT_EQ(qim.transparent, c.transparent);
      EXPECT_EQ(qim.pixels, (Bytes{1, 2, 3, 4}));
    }
  }
}

TEST(ImgconvCommandLine, AnswersToItsLowerCaseName) {
  // The lower-case name is looked for in the same folder as the program under test, so the two
  // must be installed side by side.
  const std::string lower = std::filesystem::path(IMGCONV_PATH).parent_path() / "imgconv";
  EXPECT_EQ(testsupport::Run(lower, {}).out, kUsage);
}

// ---------------------------------------------------------------------------------------------
// List files.

struct ListCase {
  // The contents of one list file and what must come of it. Pictures converted before an error
  // stay, so written can hold names even where the exit code isn't 0.
  const char* name;
  std::string list;
  std::string out;
  int exitCode;
  std::vector<std::string> written;  // the QIM files converted
};

TEST(ImgconvListFile, ConvertsGroupsOfFourLinesUntilTheEndOrAnError) {
  const std::string twoGroups = "a.qim\r\nin.pcx\r\n1\r\n2\r\nb.qim\r\nin2.pcx\r\n0\r\n$10\r\n";
  const std::string both = "in.pcx - converted to QIM\nin2.pcx - converted to QIM\n";
  // The end of the list is tested only between groups. One empty line after the last group
  // therefore starts another, whose empty transparency ends the run with code 1. A group that
  // stops after its third line reads an empty wait value, which counts as 0. A missing picture
  // ends the whole run with code 0, so the third group, though valid, is not converted.
  const ListCase cases[] = {
      {"two groups", twoGroups, both, 0, {"a.qim", "b.qim"}},
      {"a trailing empty line starts a third group",
       twoGroups + "\r\n",
       both + kWrongTransparency,
       1,
       {"a.qim", "b.qim"}},
      {"a group cut short reads empty lines",
       "a.qim\nin.pcx\n1",
       "in.pcx - converted to QIM\n",
       0,
       {"a.qim"}},
      {"lines may end at a lone CR, and Ctrl-Z ends the list",
       "a.qim\rin.pcx\r1\r2\r\x1a" + std::string("b.qim\rin2.pcx\r0\r0\r"),
       "in.pcx - converted to QIM\n",
       0,
       {"a.qim"}},
      {"a missing picture ends the run",
       "a.qim\nin.pcx\n1\n0\nb.qim\nnone.pcx\n0\n0\n" + std::string("c.qim\nin2.pcx\n0\n0\n"),
       "in.pcx - converted to QIM\nPCX file not found\n",
       0,
       {"a.qim"}},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteSmallPcx(dir / "in.pcx");
    WriteSmallPcx(dir / "in2.pcx");
    WriteFile(dir / "list.txt", c.list);
    const RunResult run = Imgconv(dir, {"L", "list.txt"});
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.exitCode, c.exitCode);
    std::vector<std::string> expected = {"in.pcx", "in2.pcx", "list.txt"};
    expected.insert(expected.end(), c.written.begin(), c.written.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Listing(dir), expected);
  }
}

// The groups differ in both values, so a setting carried over from the first to the second would
// show. The wait value $10 is hexadecimal and gives 16.
TEST(ImgconvListFile, TakesEachGroupsTransparencyAndWaitValue) {
  TempDir dir;
  WriteSmallPcx(dir / "in.pcx");
  WriteFile(dir / "list.txt", std::string("a.qim\nin.pcx\n1\n2\nb.qim\nin.pcx\n0\n$10\n"));
  ASSERT_EQ(Imgconv(dir, {"l", "list.txt"}).exitCode, 0);
  const Qim a = ReadQim(dir / "a.qim");
  const Qim b = ReadQim(dir / "b.qim");
  EXPECT_EQ(a.transparent, 1);
  EXPECT_EQ(a.delay, 2);
  EXPECT_EQ(b.transparent, 0);
  EXPECT_EQ(b.delay, 16);
}

TEST(ImgconvListFile, ReportsAListFileThatCannotBeOpened) {
  TempDir dir;
  const RunResult run = Imgconv(dir, {"L", "none.txt"});
  EXPECT_EQ(run.out, "Cannot open list file none.txt\n");
  EXPECT_EQ(run.exitCode, 66);
}

// ---------------------------------------------------------------------------------------------
// Integer texts.

TEST(StrToInt, ReadsDecimalAndDollarHexWithinSigned32Bits) {
  // The sign is part of the range check: -2147483648 fits while 2147483648 doesn't. Hexadecimal
  // follows the same rule and is not taken as a bit pattern, so $80000000 is refused and
  // -$80000000 accepted. Blanks may stand before the number but not after it or behind the sign.
  // Rows marked false carry 0, the result StrToInt gives for them.
  const struct {
    const char* text;
    bool valid;
    int32_t value;
  } cases[] = {
      {"0", true, 0},
      {"42", true, 42},
      {"  42", true, 42},
      {"\t7", true, 7},
      {"+7", true, 7},
      {"-7", true, -7},
      {"007", true, 7},
      {"$10", true, 16},
      {"$fF", true, 255},
      {"-$10", true, -16},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, INT32_MIN},
      {"$7FFFFFFF", true, 2147483647},
      {"-$80000000", true, INT32_MIN},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"$80000000", false, 0},
      {"99999999999999999999", false, 0},
      {"", false, 0},
      {"   ", false, 0},
      {"-", false, 0},
      {"$", false, 0},
      {"+$", false, 0},
      {"12a", false, 0},
      {"4 ", false, 0},
      {"1.0", false, 0},
      {"$g", false, 0},
      {"10h", false, 0},
      {"- 1", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    // A number no row uses: if it is still there after a refused text, ParseInteger left its
    // output alone, and after an accepted text it must be gone.
    int32_t parsed = 12345;
    EXPECT_EQ(ParseInteger(c.text, parsed), c.valid);
    EXPECT_EQ(parsed, c.valid ? c.value : 12345);
    EXPECT_EQ(StrToInt(c.text), c.value);
  }
}

}  // namespace

}  // namespace imgconv
