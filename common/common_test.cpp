/*
 * Checks the shared helpers for numbers as text, line reading, random numbers, files, byte order
 * and the picture header by comparing their results with values worked out by hand. Each group
 * stands after the header it exercises, in an unnamed namespace of its own. File cases build what
 * they need in a temporary directory and read it back, so they need no data from outside. Two
 * groups touch state shared by the whole process: the random tests set the one seed before they
 * draw, and the installed-data fixture switches the current directory and the installed folder
 * around each test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/int_to_str.h"
#include "common/text_file.h"
#include "testsupport/process.h"

namespace {

TEST(IntToStr, WritesDigitsWithoutPaddingAndASignWhenNegative) {
  // The smallest value is written as a subtraction because 2147483648 does not fit an int. It also
  // has no positive counterpart in 32 bits, so a conversion that simply negates its argument would
  // overflow on it.
  const std::vector<std::pair<int32_t, std::string>> cases = {{0, "0"},
                                                              {1, "1"},
                                                              {16, "16"},
                                                              {-7, "-7"},
                                                              {2147483647, "2147483647"},
                                                              {-2147483647 - 1, "-2147483648"}};
  for (const auto& [n, text] : cases) EXPECT_EQ(common::IntToStr(n), text) << n;
}

// Returns what a caller's usual loop collects: AtEnd is asked before each ReadLine, so an empty
// file yields no line at all rather than one empty line. The open is checked with EXPECT because
// gtest's ASSERT macros cannot be used in a function that returns a value.
std::vector<std::string> Lines(const std::string& content) {
  const testsupport::TempDir dir;
  const std::string path = dir / "list.txt";
  testsupport::WriteFile(path, content);
  common::TextFile file;
  EXPECT_TRUE(file.Open(path));
  std::vector<std::string> lines;
  while (!file.AtEnd()) lines.push_back(file.ReadLine());
  return lines;
}

TEST(TextFile, EndsLinesAtCrLfLoneCrAndLoneLf) {
  using L = std::vector<std::string>;
  // CR LF is one line end but LF CR is two, so "a\n\rb" has an empty line in the middle. An ending
  // at the very end of the file opens no further line: "a\n\n" gives two lines, not three. The
  // byte 1Ah ends the text wherever it stands, and what follows it is dropped. Its literals are
  // split in two because a following "c" or "a" would be taken as another hex digit of the escape.
  const std::vector<std::pair<std::string, L>> cases = {
      {"", L{}},
      {"a\r\nb\r\n", L{"a", "b"}},
      {"a\nb\n", L{"a", "b"}},
      {"a\rb\r", L{"a", "b"}},
      {"a\nb", L{"a", "b"}},
      {"a\n\nb\n", L{"a", "", "b"}},
      {"a\n\n", L{"a", ""}},
      {"a\r\n\r\n", L{"a", ""}},
      {"a\n\rb", L{"a", "", "b"}},
      {" a b \n", L{" a b "}},
      {"a\nb\x1a"
       "c\n",
       L{"a", "b"}},
      {"\x1a"
       "a\n",
       L{}},
  };
  for (const auto& [content, expected] : cases) EXPECT_EQ(Lines(content), expected) << content;
}

TEST(TextFile, KeepsTheFirst255CharactersOfALongLine) {
  // The 45 characters beyond the limit are skipped up to the line end. If they were left unread,
  // they would come back as a line of their own before "next".
  const std::string longLine(300, 'x');
  EXPECT_EQ(Lines(longLine + "\nnext\n"),
            (std::vector<std::string>{std::string(255, 'x'), "next"}));
}

TEST(TextFile, ReportsAFileThatCannotBeOpened) {
  common::TextFile file;
  EXPECT_FALSE(file.Open("/nonexistent/list.txt"));
  // AtEnd holds after a failed open, so a loop that reads until the end stops at once.
  EXPECT_TRUE(file.AtEnd());
}

}  // namespace

#include "common/random.h"

namespace {

// Each call first steps the seed to seed * 134775813 + 1 modulo 2^32, then returns the high half
// of seed * range. From seed 0 the seeds are 1 and 134775814; the second gives 134775814 * 320 >>
// 32 = 10.
TEST(Random, StepsTheSeedOncePerCallAndScalesIntoTheRange) {
  common::SetRandSeed(0);
  EXPECT_EQ(common::Random(100), 0);  // seed 1: (1 * 100) >> 32
  EXPECT_EQ(common::RandSeed(), 1u);
  EXPECT_EQ(common::Random(320), static_cast<uint16_t>((uint64_t{134775814} * 320) >> 32));
  EXPECT_EQ(common::RandSeed(), 134775814u);
  common::SetRandSeed(0xFFFFFFFFu);
  // Unsigned arithmetic wraps here just as the generator's does: the product plus one is
  // 4160191484, and scaled to 60 that gives 58.
  const uint32_t next = 0xFFFFFFFFu * 134775813u + 1u;
  EXPECT_EQ(common::Random(60), static_cast<uint16_t>((uint64_t{next} * 60) >> 32));
  // The seed is below 2^32, so the scaled number stays below the range itself: 5 is not reached.
  for (int i = 0; i < 1000; ++i) EXPECT_LT(common::Random(5), 5);
}

// Compares a jump of k steps done at once with k single calls, from seeds that include both ends
// of the 32-bit range. RandomOf only scales a seed already reached and takes no step, which is why
// it must match the last number drawn. Zero steps must leave the seed as it was.
TEST(Random, StepsTakenAsOneLeaveTheSeedAndNumbersThatCallsOneByOneLeave) {
  for (const uint32_t seed : {0u, 1u, 0xC0FFEEu, 0xFFFFFFFFu}) {
    for (const int k : {0, 1, 2, 3, 4, 9}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(k) + " steps");
      common::SetRandSeed(seed);
      uint16_t last = 0;
      for (int i = 0; i < k; ++i) last = common::Random(320);
      const uint32_t after = common::RandomStepsOf(k).After(seed);
      EXPECT_EQ(after, common::RandSeed());
      // With no steps nothing has been drawn, so there is no last number to compare.
      if (k > 0) {
        EXPECT_EQ(common::RandomOf(after, 320), last);
      }
    }
  }
}

// One byte for each part, the hour highest: 23, 59, 59 and 99 are 17h, 3Bh, 3Bh and 63h.
TEST(Random, SeedsFromTheTimeOfDayByteByByte) {
  EXPECT_EQ(common::SeedFromTimeOfDay({23, 59, 59, 99}), 0x173B3B63u);
  EXPECT_EQ(common::SeedFromTimeOfDay({12, 0, 0, 0}), 0x0C000000u);
}

}  // namespace

#include "common/file.h"

namespace {

// Reading is the telling mode: POSIX lets a directory be opened read-only, so a successful open
// alone does not prove that the name is a file.
TEST(File, NeverOpensADirectoryAsAFile) {
  const testsupport::TempDir dir;
  std::vector<uint8_t> bytes;
  EXPECT_FALSE(common::ReadWholeFile(dir.path(), bytes));
  for (const auto mode : {common::File::Mode::kRead, common::File::Mode::kReadWrite,
                          common::File::Mode::kCreateNew, common::File::Mode::kReplace}) {
    common::File file;
    EXPECT_FALSE(file.Open(dir.path(), mode)) << static_cast<int>(mode);
  }
}

using common::File;
using common::SetInstalledDataDirectory;

// Runs each case in a fresh current directory and a folder of installed data beside it; restores
// the process's directory and the installed folder afterwards.
class InstalledData : public ::testing::Test {
 protected:
  void SetUp() override {
    before_ = std::filesystem::current_path();
    std::filesystem::create_directory(here_ / "here");
    std::filesystem::create_directory(here_ / "installed");
    testsupport::WriteFile(here_ / "installed/data.qpk", std::string("installed"));
    SetInstalledDataDirectory(here_ / "installed");
    std::filesystem::current_path(here_ / "here");
  }
  void TearDown() override {
    // Leaves the temporary directory before here_ is destroyed with the fixture. Otherwise the
    // process would stand in a deleted directory, and the next current_path() would throw.
    std::filesystem::current_path(before_);
    SetInstalledDataDirectory("");
  }
  // One read of at most 64 bytes, cut to the count returned; the contents used in these tests are
  // far shorter.
  static std::string ReadAll(File& file) {
    std::string text(64, '\0');
    text.resize(file.Read(text.data(), text.size()));
    return text;
  }
  testsupport::TempDir here_;
  std::filesystem::path before_;
};

TEST_F(InstalledData, IsReadOnlyWhenTheCurrentDirectoryHasNothingOfThatName) {
  struct Case {
    const char* what;
    std::function<void()> make;  // what the current directory holds as data.qpk
    bool opens;
    const char* read;
  };
  // What decides is whether the name stands in the current directory, not whether it can be
  // opened: a folder or a broken link of that name makes the open fail instead of letting the
  // installed file through. A test that follows links would take the broken one for absent.
  const std::vector<Case> cases = {
      {"nothing", [] {}, true, "installed"},
      {"a file", [] { testsupport::WriteFile("data.qpk", std::string("mine")); }, true, "mine"},
      {"a folder", [] { std::filesystem::create_directory("data.qpk"); }, false, ""},
      {"a broken link", [] { std::filesystem::create_symlink("gone", "data.qpk"); }, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears what the previous case made. It removes a link itself rather than its target, and a
    // missing name is no error.
    std::filesystem::remove_all("data.qpk");
    c.make();
    File file;
    ASSERT_EQ(file.Open("data.qpk", File::Mode::kRead), c.opens);
    if (c.opens) {
      EXPECT_EQ(ReadAll(file), c.read);
    }
  }
}

TEST_F(InstalledData, IsNotReadWhenTheNameStandsThereInAnySpellingEvenTwo) {
  testsupport::WriteFile("DATA.QPK", std::string("mine"));
  File file;
  ASSERT_TRUE(file.Open("data.qpk", File::Mode::kRead));
  EXPECT_EQ(ReadAll(file), "mine");
  file.Close();
  // Two spellings are none that DOS would open: "not found", and not the installed show either.
  testsupport::WriteFile("Data.qpk", std::string("also mine"));
  EXPECT_FALSE(file.Open("data.qpk", File::Mode::kRead));
  // Starts as true so that the false expected below must have been written by OpenRegular.
  bool notRegular = true;
  EXPECT_FALSE(file.OpenRegular("data.qpk", notRegular));
  EXPECT_FALSE(notRegular);
}

// The fallback serves only a plain name opened for reading. Read-write fails although the
// installed file exists, and so does the absolute path, which names the empty current directory.
// Creating makes a new file there, and the installed one keeps its 9 bytes, the length of
// "installed".
TEST_F(InstalledData, IsNeverWrittenNorOpenedByAnAbsoluteName) {
  File file;
  EXPECT_FALSE(file.Open("data.qpk", File::Mode::kReadWrite));
  EXPECT_FALSE(file.Open(std::filesystem::absolute("data.qpk"), File::Mode::kRead));
  ASSERT_TRUE(file.Open("data.qpk", File::Mode::kCreateNew));
  file.Close();
  EXPECT_TRUE(std::filesystem::exists("data.qpk"));
  EXPECT_EQ(testsupport::ReadFile(here_ / "installed/data.qpk").size(), 9u);
}

}  // namespace

#include "common/little_endian.h"
#include "common/qim.h"

namespace {

// The 32-bit value has its low half first too: 1234h from the first two bytes, 5678h above it.
TEST(LittleEndian, ReadsAndWritesTheLowByteFirst) {
  const uint8_t bytes[] = {0x34, 0x12, 0x78, 0x56};
  EXPECT_EQ(common::GetU16(bytes), 0x1234);
  EXPECT_EQ(common::GetU32(bytes), 0x56781234u);
  uint8_t out[4] = {};
  common::PutU32(out, 0x56781234u);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 4), std::vector<uint8_t>(bytes, bytes + 4));
  common::PutU16(out, 0xBEEF);
  EXPECT_EQ(out[0], 0xEF);
  EXPECT_EQ(out[1], 0xBE);
}

// Width, delay and colour count need both of their bytes, so a swapped pair shows: 321 is 0141h,
// stored as 41h 01h. The reserved field must survive the round trip as well.
TEST(QimHeader, DecodesEachFieldFromItsOwnBytesAndEncodesThemBack) {
  // Written out by hand: magic, width 321, height 2, delay 515, transparent 1, key 7, 256
  // colours, reserved 0x0A0B.
  const std::vector<uint8_t> bytes = {'Q',  'I',  'M', '>', 0x41, 0x01, 0x02, 0x00,
                                      0x03, 0x02, 1,   7,   0x00, 0x01, 0x0B, 0x0A};
  const common::QimHeader header = common::DecodeQimHeader(bytes.data());
  // The length is given because the four magic bytes have no terminating zero among them.
  EXPECT_EQ(std::string(header.magic, 4), "QIM>");
  EXPECT_EQ(header.width, 321);
  EXPECT_EQ(header.height, 2);
  EXPECT_EQ(header.delay, 515);
  EXPECT_EQ(header.transparent, 1);
  EXPECT_EQ(header.keyColor, 7);
  EXPECT_EQ(header.colorCount, 256);
  EXPECT_EQ(header.reserved, 0x0A0B);
  std::vector<uint8_t> out(common::kQimHeaderSize);
  common::EncodeQimHeader(header, out.data());
  EXPECT_EQ(out, bytes);
}

}  // namespace

namespace {

TEST(FileOperations, ReportWhetherTheyCouldBeDoneOnTheNameGiven) {
  const testsupport::TempDir dir;
  const std::string a = dir / "a";
  const std::string b = dir / "b";
  testsupport::WriteFile(a, std::string("12345"));
  EXPECT_TRUE(common::FileExists(a));
  EXPECT_FALSE(common::FileExists(b));

  std::vector<uint8_t> bytes;
  ASSERT_TRUE(common::ReadWholeFile(a, bytes));
  EXPECT_EQ(bytes, (std::vector<uint8_t>{'1', '2', '3', '4', '5'}));

  testsupport::WriteFile(b, std::string("old"));
  // Renaming onto an existing file replaces it: b then holds the 5 bytes of a, not the 3 of "old".
  EXPECT_TRUE(common::RenameFile(a, b));
  EXPECT_FALSE(common::FileExists(a));
  ASSERT_TRUE(common::ReadWholeFile(b, bytes));
  EXPECT_EQ(bytes.size(), 5u);
  EXPECT_FALSE(common::RenameFile(a, b));

  EXPECT_TRUE(common::RemoveFile(b));
  EXPECT_FALSE(common::RemoveFile(b));
  EXPECT_FALSE(common::FileExists(b));
}

}  // namespace

namespace {

// Reads the file asked for through File::Open in a directory holding the files given (name and
// content); "" when it cannot be opened.
std::string ReadAsDos(const std::vector<std::pair<std::string, std::string>>& files,
                      const std::string& asked, common::File::Mode mode) {
  const testsupport::TempDir dir;
  for (const auto& [name, content] : files) {
    // A name that ends in a slash asks for a directory; its content is ignored.
    if (name.back() == '/') {
      std::filesystem::create_directories(dir / name);
    } else {
      std::filesystem::create_directories(std::filesystem::path(dir / name).parent_path());
      testsupport::WriteFile(dir / name, content);
    }
  }
  common::File file;
  if (!file.Open(dir / asked, mode)) return "";
  std::string content(64, '\0');
  content.resize(file.Read(content.data(), content.size()));
  // An empty file is reported as "(empty)", which keeps it apart from a file that could not be
  // opened.
  return content.empty() ? "(empty)" : content;
}

TEST(File, FindsAFileThatDiffersOnlyInLetterCaseWhenItIsTheOnlyOne) {
  using Files = std::vector<std::pair<std::string, std::string>>;
  const struct {
    Files files;
    std::string asked;
    std::string read;
  } cases[] = {
      {{{"DATA.QPK", "upper"}}, "data.qpk", "upper"},
      {{{"back1.pcx", "lower"}}, "BACK1.PCX", "lower"},
      {{{"Files.Lst", "mixed"}}, "fILES.lST", "mixed"},
      {{{"sub/PIC.QIM", "in sub"}}, "sub/pic.qim", "in sub"},
      // The exact name wins over its other spellings.
      {{{"DATA.QPK", "upper"}, {"data.qpk", "exact"}, {"Data.qpk", "mixed"}}, "data.qpk", "exact"},
      // Two other spellings and no exact one: neither is taken.
      {{{"DATA.QPK", "upper"}, {"Data.Qpk", "mixed"}}, "data.qpk", ""},
      {{{"DATA.QPK", "upper"}}, "data.qpx", ""},
      {{{"DATA.QPK", "upper"}}, "data.qp", ""},
      // Only the name's last part is looked up; a directory is still no file.
      {{{"sub/pic.qim", "in sub"}}, "SUB/pic.qim", ""},
      {{{"DATA.QPK/", ""}}, "data.qpk", ""},
      // Letters beyond ASCII are not folded: DOS knew no UTF-8.
      {{{"\xD0\x96.QIM", "zhe"}}, "\xD0\xB6.qim", ""},
  };
  for (const auto& c : cases) {
    // Opening for writing to an existing file follows the same lookup as reading. Each call builds
    // its directory afresh, so one mode cannot affect the other.
    for (const auto mode : {common::File::Mode::kRead, common::File::Mode::kReadWrite}) {
      EXPECT_EQ(ReadAsDos(c.files, c.asked, mode), c.read) << c.asked << static_cast<int>(mode);
    }
  }
}

// The lookup by letter case must not apply to the creating modes: kReplace would otherwise empty
// DATA.QPK when asked for data.qpk. The test relies on a file system that tells the two names
// apart.
TEST(File, CreatesANewFileUnderItsGivenNameBesideOtherSpellings) {
  for (const auto mode : {common::File::Mode::kCreateNew, common::File::Mode::kReplace}) {
    const testsupport::TempDir dir;
    testsupport::WriteFile(dir / "DATA.QPK", std::string("kept"));
    common::File file;
    ASSERT_TRUE(file.Open(dir / "data.qpk", mode)) << static_cast<int>(mode);
    ASSERT_TRUE(file.Write("new", 3));
    // Closed before the files are read back, so the check does not depend on when written bytes
    // leave a buffer.
    ASSERT_TRUE(file.Close());
    const auto kept = testsupport::ReadFile(dir / "DATA.QPK");
    const auto made = testsupport::ReadFile(dir / "data.qpk");
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "kept");
    EXPECT_EQ(std::string(made.begin(), made.end()), "new");
  }
}

}  // namespace
