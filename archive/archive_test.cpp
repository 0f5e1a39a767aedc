/*
 * Checks the reading of an archive file, packing in memory, the walk over entries, and the
 * messages and exit codes of failures. EncodeArchive builds the well-formed archives and RawEntry
 * the broken entries; Write puts the bytes at the fixture's path, and Archive::Open and Read take
 * them from there. Cases that end the program run in the child process of a death test, which is
 * judged by its exit code and its output. The EntryWalker tests need no file: they walk bytes in
 * memory or a read callback, and Walked turns the walk into one line to compare. The offsets
 * expected throughout follow from the layout: the first entry header is at 10, and each next one
 * lies 22 bytes plus the data size further on.
 */
#include "archive/archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "archive/entries.h"
#include "archive/packing.h"
#include "pc/pc.h"
#include "testsupport/files.h"
#include "testsupport/fixtures.h"
#include "testsupport/process.h"

namespace archive {

namespace {

// prefix followed by the decimal number, built by appending: GCC 12 at -O3 warns falsely
// (-Wrestrict) on `"e" + std::to_string(i)`.
std::string NumberedName(const char* prefix, int number) {
  std::string name = prefix;
  name += std::to_string(number);
  return name;
}

using testsupport::ArchiveEntry;
using testsupport::Bytes;
using testsupport::EncodeArchive;

// Bytes that differ from their neighbours, so that a chunk delivered from the wrong place shows:
// each is 7 more than the one before, modulo 256. Data(3) gives 1, 8, 15. The seed tells apart
// entries that would otherwise begin alike.
Bytes Data(size_t size, unsigned char seed = 1) {
  Bytes data(size);
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<unsigned char>(seed + i * 7);
  return data;
}

// An entry header written by hand, for archives that no writer would make.
Bytes RawEntry(const std::string& name, int32_t size, const Bytes& data) {
  Bytes out;
  // The length is stored uncut while the name field below holds 12 bytes at most, so a 14-letter
  // name gives an entry that claims 14 characters and carries 12.
  out.push_back(static_cast<unsigned char>(name.size()));
  for (size_t i = 0; i < 12; ++i)
    out.push_back(i < name.size() ? static_cast<unsigned char>(name[i]) : 0);
  out.push_back(146);
  testsupport::PutU32(out, 22);
  // The size is written as given, whatever data follows: -30 goes out as its two's complement, and
  // 1000 may stand before only 10 bytes. That is how the cases for damage are made.
  testsupport::PutU32(out, static_cast<uint32_t>(size));
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// Puts raw entries or loose bytes behind an encoded archive. The count and total in the archive
// header keep their old values, which does no harm here because the reader goes by the length of
// the file.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Error routines end the process and wait for a key first; the death test's child shows their
// line on standard error and finds no key.
void Detached(const std::function<void()>& body) {
  // EXPECT_EXIT matches its pattern against standard error only, so the console has to be sent
  // there before the body writes its message.
  testsupport::ConsoleToStderr();
  body();
}

// Gives each test its own directory and one archive path in it. A second Write within a test
// replaces the archive that the first one left there.
class ArchiveReading : public ::testing::Test {
 protected:
  std::string Write(const Bytes& bytes) {
    testsupport::WriteFile(path, bytes);
    return path;
  }
  std::string Write(const std::vector<ArchiveEntry>& entries) {
    return Write(EncodeArchive(entries));
  }
  // Reads the entry in chunks of n bytes until it ends; the bytes as delivered.
  static Bytes ReadAll(Archive& archive, const std::string& name, uint16_t n) {
    Bytes all;
    Bytes chunk(n);
    // The archive only borrows the buffer, and chunk lives no longer than this call, so a Read
    // after ReadAll needs a new SetBuffer first.
    archive.SetBuffer(chunk.data());
    // The loop tests at its foot because remaining is 0 before an entry is started as well as
    // after its end. With 7 bytes and n = 3, Read returns 3, 3 and 1 while remaining goes 4, 1, 0.
    do {
      const uint16_t got = archive.Read(name, n);
      all.insert(all.end(), chunk.begin(), chunk.begin() + got);
    } while (archive.remaining != 0);
    return all;
  }

  // dir must stay declared before path: members are initialised in the order of their declaration,
  // and path is made from dir.
  testsupport::TempDir dir;
  std::string path = dir / "data.qpk";
};

// PackArchive must give the same bytes as the fixtures' EncodeArchive for the same files. The
// cases take in an archive of no files, data longer than 16 bits can count (70000), and a name
// that has to be cut to "a_long_name_".
TEST(ArchivePacking, PacksFilesAsArcMakeAddsThemToANewArchive) {
  struct Case {
    const char* what;
    std::vector<ArchiveEntry> files;
  };
  const std::vector<Case> cases = {
      {"no file", {}},
      {"one empty file", {{"empty.qim", {}}}},
      {"names of 12 characters and more, cut to 12",
       {{"warntime.qim", Data(5)}, {"a_long_name_of_twenty", Data(70000, 3)}}},
      {"names with bytes above 127", {{"\xe9t\xe9.qim", Data(2)}, {"b", Data(1)}}},
  };
  for (const Case& c : cases) {
    std::vector<PackedFile> files;
    for (const ArchiveEntry& file : c.files) files.push_back({file.name, file.data});
    EXPECT_TRUE(PackArchive(files) == EncodeArchive(c.files)) << c.what;
  }
}

// One Archive serves all the entries in turn, which works because each Read asks for more than the
// entry holds, ends it and leaves remaining at 0. The largest entry, 64000 bytes, is still shorter
// than the buffer of 65535, so the byte just past the data can be checked for each of them.
TEST_F(ArchiveReading, DeliversEveryEntryWholeByItsName) {
  const std::vector<ArchiveEntry> entries = {
      {"back.qim", Data(300, 1)}, {"snow.qim", Data(1, 2)}, {"fsrun1.qim", Data(64000, 3)}};
  auto archive = Archive::Open(Write(entries));
  for (const auto& e : entries) {
    Bytes got(65535, 0xEE);
    archive->SetBuffer(got.data());
    EXPECT_EQ(archive->Read(e.name, 65535), e.data.size()) << e.name;
    EXPECT_TRUE(std::equal(e.data.begin(), e.data.end(), got.begin())) << e.name;
    EXPECT_EQ(got[e.data.size()], 0xEE) << "bytes past the entry are left as they were";
    EXPECT_TRUE(archive->atEnd);
    EXPECT_EQ(archive->remaining, 0);
  }
}

// The wanted name is cut to 12 characters before it is compared, so "twelve12.qimXYZ" finds
// "twelve12.qim", while "twelve12.qi" is a different name of 11. A search that fails on a whole
// archive returns false and leaves no entry in progress, so the lookups can follow one another on
// one Archive.
TEST_F(ArchiveReading, FindsNamesByTheirFirstTwelveCharactersComparedExactly) {
  auto archive = Archive::Open(Write(std::vector<ArchiveEntry>{
      {"back2.qim", Data(3)}, {"twelve12.qim", Data(4)}, {"dir/long_nam", Data(5)}}));
  const std::vector<std::pair<std::string, bool>> lookups = {
      {"back2.qim", true},       {"Back2.qim", false},   {"BACK2.QIM", false},
      {"back2.qi", false},       {"back2.qim ", false},  {"twelve12.qim", true},
      {"twelve12.qimXYZ", true}, {"twelve12.qi", false}, {"dir/long_name.qim", true},
      {"dir/long_nam", true},    {"dir/long_na", false}, {"", false}};
  for (const auto& [name, found] : lookups) EXPECT_EQ(archive->Find(name), found) << name;
}

TEST_F(ArchiveReading, LeavesTheFileAtTheFoundEntrysData) {
  auto archive = Archive::Open(Write(std::vector<ArchiveEntry>{{"a", Data(5)}, {"b", Data(9)}}));
  ASSERT_TRUE(archive->Find("b"));
  // The archive header takes 10 bytes and entry "a" 22 + 5, so the header of "b" is at 37 and its
  // data at 59. Find leaves both the file and dataPos there.
  EXPECT_EQ(archive->file.Position(), 10 + 22 + 5 + 22);
  EXPECT_EQ(archive->dataPos, 10 + 22 + 5 + 22);
  EXPECT_EQ(archive->entry.size, 9);
}

// Follows remaining through one entry of 10 bytes read 4 at a time: 10, 6, 2, 0. The last chunk is
// the one where n is no longer below remaining; it delivers what is left and sets atEnd.
TEST_F(ArchiveReading, DeliversAnEntryInChunksAndStartsItOverAfterItsEnd) {
  const Bytes data = Data(10);
  auto archive = Archive::Open(Write(std::vector<ArchiveEntry>{{"x", data}}));
  Bytes chunk(8, 0xEE);
  archive->SetBuffer(chunk.data());
  EXPECT_EQ(archive->Read("x", 4), 4);
  EXPECT_FALSE(archive->atEnd);
  EXPECT_EQ(archive->remaining, 6);
  // While an entry is in progress the name is not looked at.
  EXPECT_EQ(archive->Read("anything", 4), 4);
  EXPECT_EQ(Bytes(chunk.begin(), chunk.begin() + 4), Bytes(data.begin() + 4, data.begin() + 8));
  // Only 2 bytes are left, so Read returns 2 and writes no further. A caller must go by the
  // returned count, as the buffer behind it still holds bytes 6 and 7 of the entry from the chunk
  // before.
  EXPECT_EQ(archive->Read("x", 4), 2);
  EXPECT_EQ(Bytes(chunk.begin(), chunk.begin() + 2), Bytes(data.begin() + 8, data.end()));
  EXPECT_EQ(Bytes(chunk.begin() + 2, chunk.begin() + 4), Bytes(data.begin() + 6, data.begin() + 8))
      << "the rest of the buffer keeps the previous chunk";
  EXPECT_TRUE(archive->atEnd);
  EXPECT_EQ(archive->remaining, 0);
  // With remaining at 0 the name counts again: Read searches for the entry anew and delivers it
  // from its first byte, which also clears atEnd.
  EXPECT_EQ(archive->Read("x", 3), 3);
  EXPECT_EQ(Bytes(chunk.begin(), chunk.begin() + 3), Bytes(data.begin(), data.begin() + 3));
  EXPECT_FALSE(archive->atEnd);
}

// Callers may move the file between two chunks. Read does not seek within a started entry; it goes
// on from wherever the file stands.
TEST_F(ArchiveReading, ContinuesAnEntryFromWhereTheCallerMovedTheFile) {
  const Bytes data = Data(100);
  auto archive = Archive::Open(Write(std::vector<ArchiveEntry>{{"pic", data}}));
  Bytes chunk(100, 0);
  archive->SetBuffer(chunk.data());
  ASSERT_EQ(archive->Read("pic", 16), 16);
  archive->file.Seek(archive->file.Position() + 50);  // skips a palette
  // The file stood at byte 16 of the entry and was moved 50 on, so this chunk is bytes 66 to 85.
  // The skipped bytes are not taken off remaining, which was 84 before the move and is 64 after
  // this chunk.
  EXPECT_EQ(archive->Read("pic", 20), 20);
  EXPECT_EQ(Bytes(chunk.begin(), chunk.begin() + 20), Bytes(data.begin() + 66, data.begin() + 86));
}

// Starting an empty entry sets remaining to 0, so the same call already takes the branch for the
// last chunk: it returns 0 and sets atEnd. When the entry is stored last, its data offset equals
// the length of the file, which must not count as running past the end.
TEST_F(ArchiveReading, ReadsZeroSizeEntriesAsNothingWhereverTheyStand) {
  for (const bool last : {false, true}) {
    std::vector<ArchiveEntry> entries = {{"empty", {}}};
    if (!last) entries.push_back({"after", Data(3)});
    auto archive = Archive::Open(Write(entries));
    Bytes chunk(4, 0xEE);
    archive->SetBuffer(chunk.data());
    EXPECT_EQ(archive->Read("empty", 4), 0) << "stored last: " << last;
    EXPECT_TRUE(archive->atEnd);
    EXPECT_EQ(archive->remaining, 0);
    EXPECT_EQ(chunk, Bytes(4, 0xEE));
  }
}

// The index of the walk keeps the first step of each name, since emplace does not replace a key
// that is already there. The second "same" is therefore out of reach by name.
TEST_F(ArchiveReading, ReachesOnlyTheFirstOfTwoEntriesWithOneName) {
  auto archive =
      Archive::Open(Write(std::vector<ArchiveEntry>{{"same", Data(4, 1)}, {"same", Data(6, 9)}}));
  EXPECT_EQ(ReadAll(*archive, "same", 100), Data(4, 1));
}

// Bytes 4 and 5 hold the count and bytes 6 to 9 the total. Even a count of 0 and a total of -1
// must not keep "b" from being found, because the walk ends at the length of the file.
TEST_F(ArchiveReading, IgnoresTheHeadersCountAndTotal) {
  Bytes bytes = EncodeArchive({{"a", Data(2)}, {"b", Data(3)}});
  bytes[4] = 0;
  bytes[5] = 0;                                  // count 0
  for (int i = 6; i < 10; ++i) bytes[i] = 0xFF;  // total -1
  auto archive = Archive::Open(Write(bytes));
  EXPECT_EQ(ReadAll(*archive, "b", 100), Data(3));
}

// Damage ends the program only when the name was not met before it. A search that finds "good"
// returns without judging the step where the walk stopped.
TEST_F(ArchiveReading, ReadsTheWantedEntryThoughDamageFollowsIt) {
  auto archive = Archive::Open(Write(EncodeArchive({{"good", Data(7)}}) + RawEntry("bad", -5, {})));
  EXPECT_EQ(ReadAll(*archive, "good", 3), Data(7));
}

// One way for reading to fail: what stands at the path, which entry is asked for and whether a
// buffer is set, then the exit code and the pattern that the message must match.
struct ErrorCase {
  std::string what;
  std::function<Bytes()> archive;  // nothing: no file at all
  std::string wanted;
  bool buffer;
  int code;
  std::string message;
  bool directory = false;  // a directory stands where the archive should be
};

// The cases follow the order of the checks: opening the file (2), the ten header bytes with their
// magic (1), the search for the name (5), then the buffer (3). A missing entry without a buffer
// thus ends with 5 and not 3, because Read searches before it looks at the buffer.
TEST_F(ArchiveReading, EndsWithTheArchivesMessagesAndExitCodes) {
  const std::vector<ErrorCase> cases = {
      {"no file", nullptr, "a", true, 2, "^Resource file is not founded\n$"},
      {"a directory", nullptr, "a", true, 2, "^Resource file is not founded\n$", true},
      {"wrong magic", [] { return Bytes{'Q', 'I', 'M', '>', 0, 0, 0, 0, 0, 0}; }, "a", true, 1,
       "^Unable to add file because destination file is not resource file\n$"},
      {"empty file", [] { return Bytes{}; }, "a", true, 1, "not resource file"},
      {"magic only",
       [] {
         return Bytes{'Q', 'P', 'K', '>'};
       },
       "a", true, 1, "not resource file"},
      {"nine bytes", [] { return Bytes{'Q', 'P', 'K', '>', 0, 0, 0, 0, 0}; }, "a", true, 1,
       "not resource file"},
      {"no entries", [] { return EncodeArchive({}); }, "a", true, 5,
       "^There is no file with this name in resource file\n$"},
      {"missing entry, no buffer",
       [] {
         return EncodeArchive({{"b", Data(2)}});
       },
       "a", false, 5, "no file with this name"},
      {"entry, no buffer",
       [] {
         return EncodeArchive({{"a", Data(2)}});
       },
       "a", false, 3, "^Prepare buffer first\n$"},
  };
  for (const auto& c : cases) {
    // An empty std::function converts to false, so the cases given nullptr write no file.
    if (c.archive) Write(c.archive());
    if (c.directory) {
      ASSERT_TRUE(std::filesystem::create_directory(path));
    }
    uint8_t memory[16];
    // The statement runs in a child process, so its exit does not end the loop over the cases
    // here.
    EXPECT_EXIT(Detached([&] {
                  auto archive = Archive::Open(path);
                  if (c.buffer) archive->SetBuffer(memory);
                  archive->Read(c.wanted, 16);
                }),
                ::testing::ExitedWithCode(c.code), c.message)
        << c.what;
    // Clears the path for the next case. It also removes the empty directory, which would
    // otherwise stand where the following cases write their file.
    std::remove(path.c_str());
  }
}

// The first Read leaves 16 of 20 bytes in progress, so the second skips the start of an entry and
// the buffer check there. What ends the program is the check that Read makes again before each
// chunk.
TEST_F(ArchiveReading, RefusesANullBufferBetweenChunksOfAnEntry) {
  Write(EncodeArchive({{"a", Data(20)}}));
  EXPECT_EXIT(Detached([&] {
                uint8_t memory[4];
                auto archive = Archive::Open(path);
                archive->SetBuffer(memory);
                archive->Read("a", 4);
                archive->SetBuffer(nullptr);
                archive->Read("a", 4);
              }),
              ::testing::ExitedWithCode(3), "^Prepare buffer first\n$");
}

TEST_F(ArchiveReading, EndsWithOneLineNamingTheDamageOfABrokenArchive) {
  const Bytes good = EncodeArchive({{"first", Data(5)}});  // the entry header is at offset 10
  // The whole first entry ends at 37, where the damaged one begins. Damage met before "x.qim" also
  // names what was looked for; when "x.qim" itself is damaged the search has succeeded, and Read
  // reports the damage without that part. For "huge", 59 + 0x7FFFFFFF does not fit in 32 bits, so
  // the end of the data has to be worked out in a wider type.
  const std::vector<std::tuple<std::string, Bytes, std::string>> cases = {
      {"negative size", good + RawEntry("neg", -30, Data(40)),
       "^.*data.qpk is damaged: the entry \"neg\" at offset 37 has a negative size "
       "\\(looking for \"x.qim\"\\)\n$"},
      {"size past the end", good + RawEntry("big", 1000, Data(10)),
       "data.qpk is damaged: the entry \"big\" at offset 37 runs past the end of the file "
       "\\(looking for \"x.qim\"\\)\n$"},
      {"size near the 32-bit limit", good + RawEntry("huge", 0x7FFFFFFF, Data(10)),
       "the entry \"huge\" at offset 37 runs past the end of the file"},
      {"header cut short", good + Bytes{4, 'x', '.', 'q'},
       "data.qpk is damaged: the entry header at offset 37 is cut short by the end of the file "
       "\\(looking for \"x.qim\"\\)\n$"},
      {"wanted entry cut short", good + RawEntry("x.qim", 50, Data(49)),
       "data.qpk is damaged: the entry \"x.qim\" at offset 37 runs past the end of the file\n$"},
      {"wanted entry negative", good + RawEntry("x.qim", -1, {}),
       "data.qpk is damaged: the entry \"x.qim\" at offset 37 has a negative size\n$"},
      {"control bytes in a name", good + RawEntry("a\nb", -2, {}),
       "the entry \"a\\?b\" at offset 37 has a negative size"},
  };
  for (const auto& [what, bytes, message] : cases) {
    Write(bytes);
    EXPECT_EXIT(Detached([&] {
                  uint8_t memory[64];
                  auto archive = Archive::Open(path);
                  archive->SetBuffer(memory);
                  archive->Read("x.qim", 64);
                }),
                ::testing::ExitedWithCode(65), message)
        << what;
  }
}

// On the emulated PC without a window, a key wait that no scripted key can end gives up with
// code 124: that shows the routine waits, and a scripted key lets it end with its own code.
TEST(ArchiveErrorTest, WaitsForAKeyAndWritesNothingForCodesAbove6) {
  // Codes 0 to 6 have a message. 7 is the first without one and 255 the largest that a uint8_t
  // holds; both still wait for the key and end with their own code.
  const std::vector<std::tuple<uint8_t, std::string, int, std::string>> cases = {
      {5, "", 124, "There is no file with this name in resource file\n"},
      {5, "3:x", 5, "There is no file with this name in resource file\n"},
      {0, "3:x", 0, "Source file is not exist (or uncorrect list file)\n"},
      {7, "3:x", 7, ""},
      {255, "3:x", 255, ""},
  };
  for (const auto& [code, keys, exitCode, out] : cases) {
    testsupport::TempDir dir;
    const std::string log = dir / "out";
    EXPECT_EXIT(
        {
          std::fflush(stdout);
          if (std::freopen(log.c_str(), "w", stdout) == nullptr) std::abort();
          pc::EmulatedPcOptions options;
          options.keys = keys;
          pc::StartEmulatedPc(options);
          ArchiveError(code);
        },
        ::testing::ExitedWithCode(exitCode), "")
        << int{code} << " with keys " << keys;
    // The child's standard output went to this file, because the death test itself matches only
    // standard error. The file is complete by now, as EXPECT_EXIT waits for the child to end.
    std::ifstream written(log);
    const std::string text((std::istreambuf_iterator<char>(written)),
                           std::istreambuf_iterator<char>());
    // When the wait gives up with 124, only the start of the output is compared, so text after the
    // message is allowed. In the other cases the output must be the message and nothing more.
    EXPECT_EQ(text.substr(0, out.size()), out) << int{code};
    if (exitCode != 124) {
      EXPECT_EQ(text, out) << int{code};
    }
  }
}

// The process's own count of read system calls and of bytes they delivered.
std::pair<long, long> ReadsSoFar() {
  std::ifstream io("/proc/self/io");
  std::string key;
  // Both numbers stay -1 where /proc/self/io cannot be read; the tests take a negative count as
  // the sign to skip themselves.
  long value = 0, calls = -1, bytes = -1;
  while (io >> key >> value) {
    if (key == "rchar:") bytes = value;
    if (key == "syscr:") calls = value;
  }
  return {calls, bytes};
}

// Each entry takes 22 + 8 = 30 bytes, so all 3000 fill 90000 bytes, or about 22 blocks of 4096.
// The limit of 31 calls leaves some room for the reads of ReadsSoFar itself, but fails at once if
// each header costs a read of its own.
TEST_F(ArchiveReading, LooksPastThousandsOfSmallEntriesWithAFewReads) {
  std::vector<ArchiveEntry> entries;
  for (int i = 0; i < 3000; ++i) entries.push_back({NumberedName("e", i), Data(8)});
  auto archive = Archive::Open(Write(entries));
  const auto before = ReadsSoFar();
  if (before.first < 0) GTEST_SKIP() << "no /proc/self/io";
  ASSERT_TRUE(archive->Find("e2999"));
  EXPECT_LT(ReadsSoFar().first - before.first, 3000 * 30 / 4096 + 10);
}

// The opposite case: the data between headers is large, so it must be passed over by seeking. The
// limits allow about two reads for each entry and a tenth of the 4,000,000 data bytes, which is
// 10000 bytes for each header.
TEST_F(ArchiveReading, SkipsTheDataOfEntriesBeforeTheWantedOne) {
  std::vector<ArchiveEntry> entries;
  for (int i = 0; i < 40; ++i) entries.push_back({NumberedName("p", i), Data(100000)});
  auto archive = Archive::Open(Write(entries));
  const auto before = ReadsSoFar();
  if (before.first < 0) GTEST_SKIP() << "no /proc/self/io";
  ASSERT_TRUE(archive->Find("p39"));
  const auto after = ReadsSoFar();
  EXPECT_LE(after.first - before.first, 2 * 40 + 4);
  EXPECT_LT(after.second - before.second, 40 * 100000 / 10) << "bytes read";
}

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// Met gains a value. The return after it serves only values outside the enumeration.
const char* MetName(Met met) {
  switch (met) {
    case Met::kEntry:
      return "entry";
    case Met::kNegativeSize:
      return "negative";
    case Met::kPastTheEnd:
      return "past the end";
    case Met::kCutShort:
      return "cut short";
    case Met::kEnd:
      return "end";
    case Met::kReadFailed:
      return "read failed";
  }
  return "?";
}

// The whole walk in one line: "entry 10 a; entry 35 bb; end 57", then ": " and the damage of the
// last step when it names one. The last step is given once more, unchanged, by a further Next.
std::string Walked(EntryWalker& walker) {
  std::string walked;
  for (;;) {
    // A copy, so that the comparison with the later step stays meaningful even if Next hands out
    // the same object each time.
    const WalkStep step = walker.Next();
    walked += MetName(step.met);
    walked += " " + std::to_string(step.offset);
    // A damaged entry whose header was read whole still shows its name, as in "negative 37 neg"; a
    // header cut short has none to show.
    if (step.HasEntry()) walked += " " + StoredName(step.entry);
    if (step.met == Met::kEntry) {
      walked += "; ";
      continue;
    }
    // Once the walk has stopped, calling Next again must not move it. If it does, the added text
    // makes the comparison in the test fail.
    const WalkStep& again = walker.Next();
    if (again.met != step.met || again.offset != step.offset) walked += " (and then on)";
    const std::string damage = Damage(step);
    return damage.empty() ? walked : walked + ": " + damage;
  }
}

TEST(EntryWalker, MeetsEveryEntryInOrderAndStopsAtTheEndOrTheFirstDamage) {
  // Just the 10-byte archive header, so an entry written by hand behind it starts at offset 10.
  const Bytes none = EncodeArchive({});
  const Bytes good = EncodeArchive({{"first", Data(5)}});  // the next header is at offset 37
  // The offsets add up as in "an empty entry last": 10 + 22 + 3 = 35 for "bb", then 35 + 22 = 57
  // for the end. A name length of 14 is no damage to the walk; the name is shown cut to 12 and the
  // next header is still found at 34. A size of 11 over 10 bytes is the smallest overrun.
  // StoredName keeps a line break as it is, while Damage shows it as "?".
  const std::vector<std::tuple<std::string, Bytes, std::string>> cases = {
      {"no entries", EncodeArchive({}), "end 10"},
      {"an empty entry last", EncodeArchive({{"a", Data(3)}, {"bb", {}}}),
       "entry 10 a; entry 35 bb; end 57"},
      {"a name length above 12",
       none + RawEntry("abcdefghijklmn", 2, Data(2)) + RawEntry("z", 0, {}),
       "entry 10 abcdefghijkl; entry 34 z; end 56"},
      {"a header cut short", good + Bytes{4, 'x', '.', 'q'},
       "entry 10 first; cut short 37: the entry header at offset 37 is cut short by the end of "
       "the file"},
      {"a negative size", good + RawEntry("neg", -30, Data(40)),
       "entry 10 first; negative 37 neg: the entry \"neg\" at offset 37 has a negative size"},
      {"data past the end", good + RawEntry("big", 11, Data(10)),
       "entry 10 first; past the end 37 big: the entry \"big\" at offset 37 runs past the end of "
       "the file"},
      {"a size at the 32-bit limit", good + RawEntry("huge", 0x7FFFFFFF, Data(10)),
       "entry 10 first; past the end 37 huge: the entry \"huge\" at offset 37 runs past the end "
       "of the file"},
      {"whole entries after the damage", none + RawEntry("bad", -1, {}) + RawEntry("c", 0, {}),
       "negative 10 bad: the entry \"bad\" at offset 10 has a negative size"},
      {"control bytes in a damaged name", none + RawEntry("a\nb", -2, {}),
       "negative 10 a\nb: the entry \"a?b\" at offset 10 has a negative size"},
  };
  for (const auto& [what, bytes, walked] : cases) {
    EntryWalker walker(bytes);
    EXPECT_EQ(Walked(walker), walked) << what;
  }
}

TEST(EntryWalker, ReadsHeadersAheadInBlocksAndPassesOverLargerData) {
  // Small entries straddle the blocks' edges; large ones are never read.
  std::vector<ArchiveEntry> entries;
  std::string expected;
  int64_t offset = 10;
  for (int i = 0; i < 400; ++i) {
    // Every fiftieth entry, 8 of the 400, holds 100000 bytes; the others hold 0 to 6, so the
    // headers fall at uneven distances.
    entries.push_back({NumberedName("e", i), Data(i % 50 == 49 ? 100000 : i % 7)});
    expected += "entry " + std::to_string(offset) + " " + entries.back().name + "; ";
    offset += 22 + static_cast<int64_t>(entries.back().data.size());
  }
  const Bytes bytes = EncodeArchive(entries);
  int reads = 0;
  int64_t bytesRead = 0;
  EntryWalker walker(static_cast<int64_t>(bytes.size()),
                     [&](int64_t at, uint8_t* out, size_t n) -> int64_t {
                       ++reads;
                       // Gives fewer bytes at the end of the archive, as a file would. The
                       // subtraction is unsigned, so it counts on the walker not asking for an
                       // offset beyond the end.
                       n = std::min(n, bytes.size() - static_cast<size_t>(at));
                       std::memcpy(out, bytes.data() + at, n);
                       bytesRead += static_cast<int64_t>(n);
                       return static_cast<int64_t>(n);
                     });
  EXPECT_EQ(Walked(walker), expected + "end " + std::to_string(bytes.size()));
  // Small entries average about 25 bytes, so 400 of them fit in about three blocks of 4096. Two
  // more reads are allowed around each of the 8 large entries and 4 to spare. The limit on bytes
  // below holds only if the large data is passed over.
  EXPECT_LT(reads, 400 * 25 / 4096 + 2 * 8 + 4);
  EXPECT_LT(bytesRead, static_cast<int64_t>(bytes.size()) / 10);
}

TEST(EntryWalker, StopsWhereTheFileGivesFewerBytesThanItsLengthHolds) {
  const Bytes bytes = EncodeArchive({{"a", Data(8)}, {"b", Data(8)}});  // b's header at 40
  // A read error, no bytes at all, and one byte less than the 22 of an entry header.
  for (const int64_t failed : {int64_t{-1}, int64_t{0}, int64_t{21}}) {
    EntryWalker walker(static_cast<int64_t>(bytes.size()),
                       [&](int64_t at, uint8_t* out, size_t n) -> int64_t {
                         // The length given to the walker is 70, which leaves room for the whole
                         // header of "b" at 40. Too few bytes there must therefore be reported as
                         // a failed read and not as a header cut short by the end of the file.
                         if (at >= 40) return failed;
                         std::memcpy(out, bytes.data() + at, std::min<size_t>(n, 30));
                         return std::min<int64_t>(static_cast<int64_t>(n), 30);
                       });
    EXPECT_EQ(Walked(walker), "entry 10 a; read failed 40") << failed;
  }
}

TEST(ArchiveHeaderIn, TakesTheHeaderOnlyFromTenBytesThatStartWithTheMagic) {
  // The numbers are little-endian: 3, 1 is 0x103, and 0x20, 0, 0, 0x80 is 0x80000020, a negative
  // total that is taken as it stands. Bytes after the tenth are ignored, while nine bytes or a
  // magic with one wrong character give no header.
  const Bytes header = {'Q', 'P', 'K', '>', 3, 1, 0x20, 0, 0, 0x80};
  const std::optional<ArchiveHeader> taken = ArchiveHeaderIn(header + Bytes{9, 9});
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(taken->count, 0x103);
  EXPECT_EQ(taken->total, static_cast<int32_t>(0x80000020u));
  EXPECT_FALSE(ArchiveHeaderIn(Bytes(header.begin(), header.end() - 1)).has_value());
  EXPECT_FALSE(ArchiveHeaderIn(Bytes{'Q', 'P', 'K', '>'}).has_value());
  EXPECT_FALSE(ArchiveHeaderIn(Bytes{'Q', 'P', 'K', '<', 0, 0, 0, 0, 0, 0}).has_value());
}

}  // namespace

}  // namespace archive
