/*
 * Runs the ArcMake program as a separate process in a scratch directory and checks its exit code,
 * its printed lines and the bytes it leaves in the archive. The fixture writes the input files,
 * starts the program there and parses the result, while archives made by the test support encoder
 * serve as starting states and as expected results. The layout relied on is a 10-byte header
 * (magic, 2-byte count, 4-byte total) followed by entries, each with a 22-byte header and then its
 * data. Later tests kill the program at successive writes, run two copies at once and hold the
 * archive's lock from outside.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "testsupport/files.h"
#include "testsupport/process.h"

namespace arcmake {

namespace {

using testsupport::Bytes;
using testsupport::FileExists;
using testsupport::ParseArchive;
using testsupport::ReadFile;
using testsupport::WriteFile;

// Compared with the program's output byte for byte, so a change of wording, quoting or line ends
// there has to be made here too.
const std::string kUsage =
    "Usage: \"1: ArcMake F ResFile FileToAdd\"\n"
    "\"2: ArcMake L ResFile ListFile (Text file with a required file names)\"\n";
// The same line is expected for a file that does not exist, for a directory and for a name that
// matches two files by case alone.
const std::string kMissingSource = "Source file is not exist (or uncorrect list file)\n";

// Gives repeatable bytes that depend on seed and position. i * 13 alone would repeat every 256
// bytes; i / 251 shifts the pattern, so with seed 1 byte 0 is 1 and byte 256 is 2. Bytes 64000
// apart differ as well, so a chunk of that size written twice or in the wrong place shows up in a
// comparison.
Bytes Data(size_t size, unsigned char seed = 1) {
  Bytes data(size);
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<unsigned char>(seed + i * 13 + i / 251);
  return data;
}

class ArcMakeRun : public ::testing::Test {
 protected:
  // Runs the program inside the scratch directory, so relative names in args mean the files that
  // Put wrote. Tests that need an environment, standard input or a shell around the program fill
  // in their own RunOptions and must set the directory again.
  testsupport::RunResult ArcMake(const std::vector<std::string>& args) {
    testsupport::RunOptions options;
    options.directory = dir.path();
    options.timeoutSeconds = 30;
    return testsupport::Run(ARCMAKE, args, options);
  }
  std::string Path(const std::string& name) const { return dir / name; }
  void Put(const std::string& name, const Bytes& bytes) { WriteFile(Path(name), bytes); }
  void Put(const std::string& name, const std::string& text) { WriteFile(Path(name), text); }
  // Parses the archive as it is on disk now; call it again after a further run, since the result
  // does not follow the file.
  testsupport::ParsedArchive Archive(const std::string& name = "data.qpk") {
    return ParseArchive(ReadFile(Path(name)));
  }
  // Checks that the archive is well formed, its header agrees with its file and it holds the
  // names given, in order.
  void ExpectArchiveOf(const std::vector<std::string>& names,
                       const std::string& name = "data.qpk") {
    const Bytes bytes = ReadFile(Path(name));
    const auto archive = ParseArchive(bytes);
    EXPECT_EQ(archive.magic, "QPK>");
    EXPECT_TRUE(archive.wellFormed);
    // These are EXPECT checks, so a mismatch does not stop the caller. Tests that go on to index
    // entries therefore assert the number of entries themselves first.
    EXPECT_EQ(archive.count, names.size());
    // The total in the header counts the whole file, headers included: one entry of 5 bytes gives
    // 10 + 22 + 5 = 37.
    EXPECT_EQ(archive.total, static_cast<int32_t>(bytes.size()));
    std::vector<std::string> stored;
    for (const auto& e : archive.entries) {
      stored.push_back(e.name);
      EXPECT_EQ(e.mark, 146) << e.name;
      // The data offset is counted from the start of the entry, not of the file, so it equals the
      // entry header's 22 bytes wherever the entry lies.
      EXPECT_EQ(e.dataOffset, 22) << e.name;
    }
    EXPECT_EQ(stored, names);
  }

  testsupport::TempDir dir;
};

TEST_F(ArcMakeRun, CreatesAnArchiveHoldingOneFileOfAnySize) {
  // The sizes lie on and around multiples of the 64000-byte copy buffer: nothing, one byte,
  // exactly one buffer, one byte over, exactly two, and three with a remainder of 8005.
  for (const size_t size : {0u, 1u, 64000u, 64001u, 128000u, 200005u}) {
    // Without this the second round would be refused, as pic.qim would already be in the archive.
    std::filesystem::remove(Path("data.qpk"));
    Put("pic.qim", Data(size, static_cast<unsigned char>(size)));
    const auto run = ArcMake({"F", "data.qpk", "pic.qim"});
    EXPECT_EQ(run.exitCode, 0) << size;
    EXPECT_EQ(run.out, "pic.qim - Added.\n") << size;
    const auto archive = Archive();
    ExpectArchiveOf({"pic.qim"});
    EXPECT_EQ(archive.total, static_cast<int32_t>(10 + 22 + size)) << size;
    // Stops here if there is no entry, since the next lines read entries[0].
    ASSERT_EQ(archive.entries.size(), 1u);
    EXPECT_EQ(archive.entries[0].size, static_cast<int32_t>(size));
    EXPECT_EQ(archive.entries[0].data, Data(size, static_cast<unsigned char>(size))) << size;
  }
}

TEST_F(ArcMakeRun, StoresAFileWithHolesAsTheBytesItReadsAs) {
  // Holes of 8 MB at the start, between two pieces of data and at the end: the archive holds the
  // zeros a read of them gives, and it reaches its full length though nothing is written there.
  const size_t hole = 8u << 20;
  const Bytes piece = Data(70000, 9);
  Bytes whole(hole, 0);
  whole.insert(whole.end(), piece.begin(), piece.end());
  whole.resize(whole.size() + hole, 0);
  whole.insert(whole.end(), piece.begin(), piece.end());
  whole.resize(whole.size() + hole, 0);
  // The file has to exist before it is opened, because mode r+b does not create one.
  Put("holes.qim", Bytes{});
  {
    std::FILE* file = std::fopen(Path("holes.qim").c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    // Seeking past the end and writing there leaves the skipped range unwritten. The second piece
    // starts after two holes and the first piece.
    for (const size_t at : {hole, 2 * hole + piece.size()}) {
      ASSERT_EQ(std::fseek(file, static_cast<long>(at), SEEK_SET), 0);
      ASSERT_EQ(std::fwrite(piece.data(), 1, piece.size(), file), piece.size());
    }
    ASSERT_EQ(std::fclose(file), 0);
  }
  // The last hole has no data after it, so only setting the file's length can make it.
  std::filesystem::resize_file(Path("holes.qim"), whole.size());
  // Checks the source itself first, so that a later mismatch in the archive can only come from the
  // run.
  ASSERT_EQ(ReadFile(Path("holes.qim")), whole);
  Put("data.qpk", testsupport::EncodeArchive({{"back.qim", Data(500)}}));
  const auto run = ArcMake({"F", "data.qpk", "holes.qim"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "holes.qim - Added.\n");
  const auto archive = Archive();
  ASSERT_EQ(archive.entries.size(), 2u);
  // Header, the 500-byte entry with its own header, then the new entry with its header: 554 bytes
  // plus the file.
  EXPECT_EQ(archive.total, static_cast<int32_t>(10 + 22 + 500 + 22 + whole.size()));
  EXPECT_TRUE(archive.entries[1].data == whole);
}

TEST_F(ArcMakeRun, AppendsToAnArchiveAndRewritesItsCountAndTotal) {
  // The last entry already there has no data, so the new one has to start right behind a bare
  // entry header, at 10 + 22 + 500 + 22 = 554.
  Put("data.qpk", testsupport::EncodeArchive({{"back.qim", Data(500)}, {"empty", {}}}));
  Put("snow.qim", Data(70000, 5));
  // The command letter is taken in lower case as well.
  const auto run = ArcMake({"f", "data.qpk", "snow.qim"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "snow.qim - Added.\n");
  ExpectArchiveOf({"back.qim", "empty", "snow.qim"});
  const auto archive = Archive();
  ASSERT_EQ(archive.entries.size(), 3u);
  EXPECT_EQ(archive.entries[0].data, Data(500));
  EXPECT_EQ(archive.entries[2].data, Data(70000, 5));
}

TEST_F(ArcMakeRun, StoresTheFirstTwelveCharactersOfANameWithItsDirectoryAndCase) {
  std::filesystem::create_directory(Path("pictures"));
  // Pairs of the name given and the name stored. The directory counts towards the twelve
  // characters: "pictures/" takes nine and leaves room for "bac". Back.qim and back.qim are two
  // entries, and with both files on disk the exact spelling is the one found; this needs a file
  // system that tells case apart.
  const std::vector<std::pair<std::string, std::string>> added = {
      {"pictures/back.qim", "pictures/bac"},
      {"Back.qim", "Back.qim"},
      {"back.qim", "back.qim"},
      {"exactly12.qi", "exactly12.qi"}};
  std::vector<std::string> stored;
  for (const auto& [name, entryName] : added) {
    Put(name, Data(10));
    const auto run = ArcMake({"F", "data.qpk", name});
    EXPECT_EQ(run.out, name + " - Added.\n");
    stored.push_back(entryName);
  }
  ExpectArchiveOf(stored);
}

TEST_F(ArcMakeRun, RefusesANameWhoseFirstTwelveCharactersAreTakenLeavingTheArchiveUnchanged) {
  Put("empty", Bytes{});
  // longer_name_a.qim and the later longer_name_b.qim share their first twelve characters,
  // "longer_name_", and differ only in what is cut off.
  Put("data.qpk", testsupport::EncodeArchive({{"first.qim", Data(3)}, {"longer_name_a.qim", {}}}));
  ASSERT_EQ(ArcMake({"F", "data.qpk", "empty"}).exitCode, 0);  // a 0-byte entry, stored last
  const Bytes before = ReadFile(Path("data.qpk"));
  for (const std::string name : {"first.qim", "longer_name_b.qim", "empty"}) {
    // The source exists and has data in each round, also for "empty", so the refusal comes from
    // the name and not from the file to add.
    Put(name, Data(4));
    const auto run = ArcMake({"F", "data.qpk", name});
    EXPECT_EQ(run.exitCode, 6) << name;
    EXPECT_EQ(run.out, "File with this name already exist\n") << name;
    EXPECT_EQ(ReadFile(Path("data.qpk")), before) << name;
  }
}

TEST_F(ArcMakeRun, LeavesADestinationThatIsNotAnArchiveUnchanged) {
  Put("pic.qim", Data(10));
  // A wrong magic, an empty file, the magic alone and 9 bytes, one short of a header. An existing
  // empty file is thus not treated as a new archive to be started.
  const std::vector<Bytes> destinations = {{'Q', 'I', 'M', '>', 1, 0, 0, 0, 0, 0, 9, 9},
                                           {},
                                           {'Q', 'P', 'K', '>'},
                                           {'Q', 'P', 'K', '>', 0, 0, 0, 0, 0}};
  for (const auto& bytes : destinations) {
    Put("data.qpk", bytes);
    const auto run = ArcMake({"F", "data.qpk", "pic.qim"});
    EXPECT_EQ(run.exitCode, 1) << bytes.size();
    EXPECT_EQ(run.out, "Unable to add file because destination file is not resource file\n");
    EXPECT_EQ(ReadFile(Path("data.qpk")), bytes);
  }
}

// The archive that entries make when added to an archive of first, in order.
Bytes ArchiveOf(const std::vector<testsupport::ArchiveEntry>& first,
                const std::vector<testsupport::ArchiveEntry>& then) {
  // Encoding both parts as one list gives a count and total that cover them all, so comparing with
  // the result also checks that the header was rewritten.
  std::vector<testsupport::ArchiveEntry> all = first;
  all.insert(all.end(), then.begin(), then.end());
  return testsupport::EncodeArchive(all);
}

// bytes followed by an entry header of name and size, and dataBytes bytes of its data.
Bytes WithEntry(Bytes bytes, const std::string& name, int32_t size, size_t dataBytes) {
  // The header in front is left alone, so its count and total still describe the archive without
  // this entry, as when an addition stops halfway. size and dataBytes are separate so that an
  // entry can claim more than it has. The entry header is 1 + 12 + 1 + 4 + 4 = 22 bytes; name must
  // not exceed 12 characters, since its full length goes into the first byte.
  bytes.push_back(static_cast<unsigned char>(name.size()));
  for (size_t i = 0; i < 12; ++i) bytes.push_back(i < name.size() ? name[i] : 0);
  bytes.push_back(146);
  testsupport::PutU32(bytes, 22);
  testsupport::PutU32(bytes, static_cast<uint32_t>(size));
  bytes.resize(bytes.size() + dataBytes, 7);
  return bytes;
}

// Tells damage, which is refused with 65 and left alone, from the torn end that the next test
// expects to be cut off. What decides is whether the header shows that an addition was under way
// at that entry.
TEST_F(ArcMakeRun, RefusesAnArchiveDamagedBeforeItsEndUnchanged) {
  Put("pic.qim", Data(10));
  Put("a.qim", Data(10));
  // 10 + 22 + 5 = 37 bytes, hence the offset 37 in the messages below.
  const Bytes good = testsupport::EncodeArchive({{"a.qim", Data(5)}});
  // The header's total of 37 does point at this entry, but a negative size is still damage and not
  // a torn end.
  const Bytes negative = WithEntry(good, "bad", -100, 50);
  // A last entry that runs past the end where no addition was under way: the header's total
  // records neither its start nor does it claim the archive's room.
  Bytes stale = WithEntry(good, "bad", 100, 99);
  // Byte 6 is the low byte of the total, so this turns 37 into 0. The entry claims bytes up to 37
  // + 22 + 100 = 159, one more than the file has.
  stale[6] = 0;
  Bytes grown = testsupport::EncodeArchive({{"a.qim", Data(5)}, {"b.qim", Data(9)}});
  // The size field starts 1 + 12 + 1 + 4 = 18 bytes into the entry. With 200 in place of 9 the
  // entry would end at 259, while the file ends at 68, which is also the total in its header.
  grown[37 + 18] = 200;  // b.qim's size, changed inside the archive

  struct Case {
    Bytes bytes;
    std::string added;
    std::string line;
    int exitCode;
  };
  const std::vector<Case> cases = {
      {negative, "pic.qim",
       "data.qpk is damaged: the entry \"bad\" at offset 37 has a negative size (looking for "
       "\"pic.qim\")",
       65},
      {stale, "pic.qim",
       "data.qpk is damaged: the entry \"bad\" at offset 37 runs past the end of the file (looking "
       "for \"pic.qim\")",
       65},
      {grown, "pic.qim",
       "data.qpk is damaged: the entry \"b.qim\" at offset 37 runs past the end of the file "
       "(looking for \"pic.qim\")",
       65},
      // A search finds the names up to the damaged entry, its own included, and stops there.
      {negative, "a.qim", "File with this name already exist", 6},
      {negative, "bad", "File with this name already exist", 6},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    Put("data.qpk", c.bytes);
    // The other two sources were written above. "bad" needs a file too, so that the name already
    // taken is what stops the run and not a missing source.
    if (c.added == "bad") Put("bad", Data(3));
    const auto run = ArcMake({"F", "data.qpk", c.added});
    EXPECT_EQ(run.exitCode, c.exitCode) << i;
    EXPECT_EQ(run.out, c.line + "\n") << i;
    EXPECT_EQ(ReadFile(Path("data.qpk")), c.bytes) << i;
  }
  // Damage with whole entries after it is no torn end either.
  Bytes damagedInside = negative;
  // Given no bytes to start from, WithEntry makes a bare entry of 22 + 4 bytes. Cutting the
  // archive at offset 37 would throw this whole entry away.
  const Bytes after = WithEntry({}, "c.qim", 4, 4);
  damagedInside.insert(damagedInside.end(), after.begin(), after.end());
  Put("data.qpk", damagedInside);
  EXPECT_EQ(ArcMake({"F", "data.qpk", "pic.qim"}).exitCode, 65);
  EXPECT_EQ(ReadFile(Path("data.qpk")), damagedInside);
}

// A piece at the end is cut off when it is shorter than an entry header, when the header's total
// equals the entry's start, when it is the first entry and the total is still 0, or when the entry
// claims all the room up to the largest 32-bit total.
TEST_F(ArcMakeRun, CutsATornLastEntryOffWithOneLineAndThenAdds) {
  Put("pic.qim", Data(10, 3));
  const Bytes good = testsupport::EncodeArchive({{"a.qim", Data(5)}});
  Bytes stale = good;  // a header whose count and total do not record the torn entry's start
  stale[4] = 7;
  stale[6] = 0;
  // Three bytes where 22 are needed: there is a length and the start of a name, but no size to
  // judge by.
  Bytes cutShortHeader = good;
  cutShortHeader.insert(cutShortHeader.end(), {5, 'p', 'i'});
  const std::string past = ", whose data ran past the end of the file";
  struct Case {
    Bytes bytes;
    std::string what;  // the piece cut off, as the line names it
    // What must be left after the cut. The default suits the cases built on good; the one built on
    // a new archive overrides it with no entries.
    std::vector<testsupport::ArchiveEntry> kept = {{"a.qim", Data(5)}};
  };
  // The byte counts are the 22-byte entry header plus the data present, so 99 bytes make 121. In
  // the case with the stale header the entry starts at 37 and its header ends at 59, so a size of
  // 2147483647 - 59 claims exactly up to the largest signed 32-bit value.
  const std::vector<Case> cases = {
      {cutShortHeader,
       "the 3 bytes at offset 37, an entry header cut short by the end of the file"},
      {WithEntry(good, "bad", 100, 99), "the torn entry \"bad\" at offset 37 (121 bytes)" + past},
      {WithEntry(good, "bad", 100, 0), "the torn entry \"bad\" at offset 37 (22 bytes)" + past},
      // The first addition to a new archive, whose header's total is still 0.
      {WithEntry(testsupport::EncodeArchive({}), "bad", 100, 10),
       "the torn entry \"bad\" at offset 10 (32 bytes)" + past,
       {}},
      // An entry that claims all the room the archive has is one that ArcMake was writing.
      {WithEntry(stale, "bad", 2147483647 - 59, 64000),
       "the torn entry \"bad\" at offset 37 (64022 bytes)" + past},
      // The torn entry's own name is free again; its name shows as every name does.
      {WithEntry(good, "pic.qim", 10, 9),
       "the torn entry \"pic.qim\" at offset 37 (31 bytes)" + past},
      {WithEntry(good, "\x1b[2J\x9b", 10, 1),
       "the torn entry \"?[2J?\" at offset 37 (23 bytes)" + past},
  };
  for (const Case& c : cases) {
    Put("data.qpk", c.bytes);
    const auto run = ArcMake({"F", "data.qpk", "pic.qim"});
    EXPECT_EQ(run.exitCode, 0) << c.what;
    EXPECT_EQ(run.out, "Repaired data.qpk: cut off " + c.what + "\npic.qim - Added.\n");
    // Equal to an archive that never had the torn piece, so a stale count of 7 and total of 0 have
    // to be put right as well.
    EXPECT_EQ(ReadFile(Path("data.qpk")), ArchiveOf(c.kept, {{"pic.qim", Data(10, 3)}})) << c.what;
  }
  // The repair stands even when the addition is then refused.
  Put("data.qpk", cutShortHeader);
  Put("a.qim", Data(1));
  const auto refused = ArcMake({"F", "data.qpk", "a.qim"});
  EXPECT_EQ(refused.exitCode, 6);
  EXPECT_EQ(refused.out, "Repaired data.qpk: cut off " + cases[0].what +
                             "\nFile with this name already exist\n");
  // The cut is made before the name is looked up and is not undone by the refusal.
  EXPECT_EQ(ReadFile(Path("data.qpk")), good);
}

TEST_F(ArcMakeRun, CreatesTheBareHeaderWhenTheFileToAddIsMissing) {
  std::filesystem::create_directory(Path("folder"));
  // A directory is answered like a missing file.
  for (const std::string missing : {"nothing.qim", "folder"}) {
    std::filesystem::remove(Path("data.qpk"));
    const auto run = ArcMake({"F", "data.qpk", missing});
    EXPECT_EQ(run.exitCode, 0) << missing;
    EXPECT_EQ(run.out, kMissingSource) << missing;
    // The total of a bare header is 0 and not the file's 10 bytes. ExpectArchiveOf would fail on
    // that, so the bytes are compared directly.
    EXPECT_EQ(ReadFile(Path("data.qpk")), (Bytes{'Q', 'P', 'K', '>', 0, 0, 0, 0, 0, 0}));
  }
}

TEST_F(ArcMakeRun, EndsWithOneLineWhenTheArchiveCannotBeWritten) {
  Put("pic.qim", Data(10));
  std::filesystem::create_directory(Path("folder.qpk"));
  // A directory in the archive's place exists but cannot be opened for writing; in the other case
  // there is no directory to create the file in. Each has its own line.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"folder.qpk", "folder.qpk exists but cannot be opened for writing\n"},
      {"no/such/dir/data.qpk", "Unable to create no/such/dir/data.qpk\n"}};
  for (const auto& [archive, line] : cases) {
    const auto run = ArcMake({"F", archive, "pic.qim"});
    EXPECT_EQ(run.exitCode, 73) << archive;
    EXPECT_EQ(run.out, line);
  }
  EXPECT_TRUE(std::filesystem::is_directory(Path("folder.qpk")));
}

TEST_F(ArcMakeRun, TakesAnArchiveBackWhenItCannotGrowToHoldTheFile) {
  Put("data.qpk", testsupport::EncodeArchive({{"a.qim", Data(100)}}));
  Put("big.qim", Data(300000));
  const Bytes before = ReadFile(Path("data.qpk"));
  // The shell ignores the signal of an exceeded file size limit, so writes past it fail.
  testsupport::RunOptions options;
  options.directory = dir.path();
  // The argument after the script becomes $0, here the program's path. The limit of 200 blocks is
  // 102400 or 204800 bytes, depending on the shell's block size: above the 132-byte archive, below
  // the 300000 bytes to add. Both the limit and the ignored signal survive exec; without the trap
  // the signal would kill the program before it could report the failed write.
  const auto run = testsupport::Run(
      "/bin/sh", {"-c", "trap '' XFSZ; ulimit -f 200 && exec \"$0\" F data.qpk big.qim", ARCMAKE},
      options);
  EXPECT_EQ(run.exitCode, 73);
  EXPECT_EQ(run.out, "Writing data.qpk failed; data.qpk is left as it was\n");
  EXPECT_EQ(ReadFile(Path("data.qpk")), before);
}

TEST_F(ArcMakeRun, AddsEveryFileOfAListWhateverItsLineEnds) {
  for (const std::string name : {"a.qim", "b.qim", "c d.qim"}) Put(name, Data(name.size()));
  // A line of 255 characters: a name in a directory.
  std::filesystem::create_directory(Path("d"));
  const std::string longName = "d/" + std::string(253, 'x');
  Put(longName, Data(2));
  using Names = std::vector<std::string>;
  // Covers CR LF, LF and CR alone, a last line without an end, and blank lines, which are skipped.
  // The byte 0x1a, the DOS end-of-file mark, ends the list, so the a.qim after it is not added.
  // That literal is split because the letter a would otherwise be read as part of the hex escape.
  const std::vector<std::pair<std::string, Names>> lists = {
      {"a.qim\r\nb.qim\r\nc d.qim\r\n", {"a.qim", "b.qim", "c d.qim"}},
      {"a.qim\nb.qim\nc d.qim", {"a.qim", "b.qim", "c d.qim"}},
      {"a.qim\rc d.qim\r", {"a.qim", "c d.qim"}},
      {"a.qim\r\n\r\n\nb.qim\n", {"a.qim", "b.qim"}},
      {"b.qim\r\n\x1a"
       "a.qim\r\n",
       {"b.qim"}},
      {longName + "\r\na.qim", {longName, "a.qim"}},
  };
  for (const auto& [text, names] : lists) {
    std::filesystem::remove(Path("data.qpk"));
    Put("list.txt", text);
    const auto run = ArcMake({"l", "data.qpk", "list.txt"});
    std::string lines;
    Names stored;
    for (const auto& n : names) {
      lines += n + " - Added.\n";
      // The printed line has the full name and the entry only its first twelve characters.
      stored.push_back(n.substr(0, 12));
    }
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, lines);
    ExpectArchiveOf(stored);
  }
}

TEST_F(ArcMakeRun, FindsTheArchiveListAndFilesOfADosDiskWhateverTheCaseOfTheirNames) {
  Put("SKY.QIM", Data(5));
  Put("BACK1.QIM", Data(7));
  Put("fsrun_1.qim", Data(9));
  Put("FILES.LST", std::string("back1.qim\r\nFSRUN_1.QIM\r\n"));
  // Created under the name given, then found again by another spelling; entries keep the names
  // they were given.
  ASSERT_EQ(ArcMake({"F", "DATA.QPK", "sky.qim"}).exitCode, 0);
  const auto run = ArcMake({"L", "data.qpk", "files.lst"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "back1.qim - Added.\nFSRUN_1.QIM - Added.\n");
  ExpectArchiveOf({"sky.qim", "back1.qim", "FSRUN_1.QIM"}, "DATA.QPK");
  // The list run has to write to DATA.QPK and not start a second archive under the spelling it was
  // given.
  EXPECT_FALSE(FileExists(Path("data.qpk")));
  EXPECT_EQ(Archive("DATA.QPK").entries[2].data, Data(9));

  // Two spellings of one name: neither is the file to add.
  Put("Pic.qim", Data(3));
  Put("PIC.QIM", Data(4));
  const Bytes before = ReadFile(Path("DATA.QPK"));
  const auto twice = ArcMake({"F", "data.qpk", "pic.qim"});
  EXPECT_EQ(twice.exitCode, 0);
  EXPECT_EQ(twice.out, kMissingSource);
  EXPECT_EQ(ReadFile(Path("DATA.QPK")), before);
}

TEST_F(ArcMakeRun, StopsAListAtAFileThatIsMissingKeepingTheFilesBeforeIt) {
  Put("a.qim", Data(3));
  Put("b.qim", Data(4));
  Put("d.qim", Data(5));
  Put("list.txt", std::string("a.qim\r\nb.qim\r\nc.qim\r\nd.qim\r\n"));
  const auto run = ArcMake({"L", "data.qpk", "list.txt"});
  EXPECT_EQ(run.exitCode, 0);
  // d.qim exists but comes after the missing name, so it is not tried. The exit code is still 0,
  // and only the output tells that the list was cut short.
  EXPECT_EQ(run.out, "a.qim - Added.\nb.qim - Added.\n" + kMissingSource);
  ExpectArchiveOf({"a.qim", "b.qim"});
}

TEST_F(ArcMakeRun, TouchesNoArchiveForAnEmptyOrMissingList) {
  Put("empty.txt", std::string());
  const auto empty = ArcMake({"L", "data.qpk", "empty.txt"});
  EXPECT_EQ(empty.exitCode, 0);
  EXPECT_EQ(empty.out, "");
  const auto missing = ArcMake({"L", "data.qpk", "nothing.txt"});
  EXPECT_EQ(missing.exitCode, 4);
  EXPECT_EQ(missing.out, "List file not exist\n");
  // The list is read before the archive is created. This differs from F with a missing source,
  // which leaves a bare header behind.
  EXPECT_FALSE(FileExists(Path("data.qpk")));
}

TEST_F(ArcMakeRun, ShowsTheUsageForAnyOtherCommandLine) {
  Put("pic.qim", Data(3));
  // No arguments, one too few, one too many, and command words that are not exactly one known
  // letter. Showing the usage ends with exit code 0.
  const std::vector<std::vector<std::string>> commandLines = {{},
                                                              {"F", "data.qpk"},
                                                              {"F", "data.qpk", "pic.qim", "extra"},
                                                              {"FF", "data.qpk", "pic.qim"},
                                                              {"x", "data.qpk", "pic.qim"},
                                                              {"", "data.qpk", "pic.qim"},
                                                              {"-F", "data.qpk", "pic.qim"}};
  for (const auto& args : commandLines) {
    const auto run = ArcMake(args);
    EXPECT_EQ(run.exitCode, 0) << args.size();
    EXPECT_EQ(run.out, kUsage);
  }
  EXPECT_FALSE(FileExists(Path("data.qpk")));
}

// The lines that report the first n of entries added.
std::string Lines(const std::vector<testsupport::ArchiveEntry>& entries, size_t n) {
  std::string lines;
  // n may come from counting lines of output. Stopping at the end of entries makes too high a
  // count a failed comparison and not a read out of range.
  for (size_t i = 0; i < n && i < entries.size(); ++i) lines += entries[i].name + " - Added.\n";
  return lines;
}

// Repeats one list run, killing it at write 1, 2, 3 and so on until a run gets through alive.
// After each kill a second run adds one more file, and the archive must then equal, byte for byte,
// one that was never interrupted and holds a first part of the list.
TEST_F(ArcMakeRun, KeepsEveryEarlierEntryWhenKilledAtAnyWriteAndTheNextRunRepairs) {
  // Sizes that take no chunk, one, one full and three chunks of the 64000-byte buffer.
  const std::vector<testsupport::ArchiveEntry> added = {{"a.qim", Data(0)},
                                                        {"b.qim", Data(100, 2)},
                                                        {"c.qim", Data(64000, 3)},
                                                        {"d.qim", Data(150000, 4)},
                                                        {"e.qim", Data(7, 5)}};
  std::string list;
  for (const auto& [name, data] : added) {
    Put(name, data);
    list += name + "\r\n";
  }
  Put("list.txt", list);
  const testsupport::ArchiveEntry extra{"extra.qim", Data(33, 6)};
  Put(extra.name, extra.data);
  const std::vector<testsupport::ArchiveEntry> old = {{"old1", Data(50, 7)},
                                                      {"old2", Data(64100, 8)}};

  for (const bool existing : {true, false}) {
    // Four passes: with and without an archive to start from, and with the last write whole or
    // torn.
    for (const bool tears : {false, true}) {
      SCOPED_TRACE(std::string(existing ? "onto an archive" : "onto no archive") +
                   (tears ? ", the last write torn" : ""));
      const std::vector<testsupport::ArchiveEntry> before =
          existing ? old : std::vector<testsupport::ArchiveEntry>{};
      size_t kept = 0;  // entries of the list the last repaired archive held
      int write = 1;
      // There is no end condition; the loop ends when write is past the program's last write, so
      // that no kill happens. A failed ASSERT inside also leaves the test.
      for (;; ++write) {
        // Each kill starts from the same state, so the runs differ only in where they are stopped.
        std::filesystem::remove(Path("data.qpk"));
        if (existing) Put("data.qpk", testsupport::EncodeArchive(old));
        testsupport::RunOptions options;
        options.directory = dir.path();
        options.env = testsupport::KillAtWriteEnv(KILL_AT_WRITE, "KILL_AT_PWRITE", write);
        if (tears) options.env["KILL_TEARS"] = "1";
        const auto killed = testsupport::Run(ARCMAKE, {"L", "data.qpk", "list.txt"}, options);
        if (killed.signal != SIGKILL) {
          EXPECT_EQ(killed.exitCode, 0);
          EXPECT_EQ(killed.out, Lines(added, added.size()));
          EXPECT_EQ(ReadFile(Path("data.qpk")), ArchiveOf(before, added));
          break;
        }
        // Every addition the killed run reported stays.
        const auto reported =
            static_cast<size_t>(std::count(killed.out.begin(), killed.out.end(), '\n'));
        EXPECT_EQ(killed.out, Lines(added, reported)) << write;
        // The archive may not exist yet, but once it can be seen under its name its 10-byte header
        // must be there. A shorter file would be refused as no archive, and the next run could not
        // repair it.
        if (FileExists(Path("data.qpk"))) {
          EXPECT_GE(ReadFile(Path("data.qpk")).size(), 10u)
              << write << ": the archive was seen without its header";
        }
        const auto next = ArcMake({"F", "data.qpk", extra.name});
        ASSERT_EQ(next.exitCode, 0) << write << ": " << next.out;
        const std::string addedLine = extra.name + " - Added.\n";
        // Guards the subtraction below, which would wrap round if the output were shorter than the
        // expected line.
        ASSERT_GE(next.out.size(), addedLine.size()) << write;
        // Whatever comes before the line of the added file: nothing, or the one line of a repair.
        const std::string repair = next.out.substr(0, next.out.size() - addedLine.size());
        EXPECT_EQ(next.out.substr(repair.size()), addedLine) << write;
        if (!repair.empty()) {
          EXPECT_EQ(repair.rfind("Repaired data.qpk: cut off ", 0), 0u) << repair;
          EXPECT_EQ(std::count(repair.begin(), repair.end(), '\n'), 1) << repair;
        }
        // The repaired archive is the entries before, a first part of the list, then the extra
        // one, byte for byte, and never fewer of the list than a kill at an earlier write kept.
        const Bytes repaired = ReadFile(Path("data.qpk"));
        std::optional<size_t> found;
        // Starts at kept and not at 0, so an archive with fewer files of the list than an earlier
        // kill left finds no match and fails. With kept at 2 the first candidate is a.qim, b.qim
        // and the extra file.
        for (size_t m = kept; m <= added.size() && !found; ++m) {
          std::vector<testsupport::ArchiveEntry> then(added.begin(), added.begin() + m);
          then.push_back(extra);
          if (repaired == ArchiveOf(before, then)) found = m;
        }
        ASSERT_TRUE(found) << "killed at write " << write;
        // More than was reported is allowed, because an entry can be complete before its line has
        // been printed.
        EXPECT_GE(*found, reported) << write;
        kept = *found;
      }
      // A creation, then per file an entry header, its chunks, the header and the entry's size.
      EXPECT_GE(write, 20);
    }
  }
}

TEST_F(ArcMakeRun, TwoListRunsAtOnceAddBothListsWhole) {
  std::vector<testsupport::ArchiveEntry> first, second;
  std::string firstList, secondList;
  for (int i = 0; i < 150; ++i) {
    // The prefixes a and b keep the two lists free of common names, so neither run can be refused
    // for a name that the other has added.
    first.push_back({"a" + std::to_string(i), Data(1000 + i, static_cast<unsigned char>(i))});
    second.push_back({"b" + std::to_string(i), Data(900 + i, static_cast<unsigned char>(i + 9))});
    firstList += first.back().name + "\n";
    secondList += second.back().name + "\n";
  }
  for (const auto& e : first) Put(e.name, e.data);
  for (const auto& e : second) Put(e.name, e.data);
  Put("first.lst", firstList);
  Put("second.lst", secondList);
  const std::vector<testsupport::ArchiveEntry> old = {{"old", Data(10)}};
  // Which run gets the lock first depends on scheduling, so the race is tried several times.
  for (int round = 0; round < 6; ++round) {
    // Half of the rounds start on no archive: both runs may try to create it.
    const bool existing = round % 2 == 0;
    SCOPED_TRACE(round);
    std::filesystem::remove(Path("data.qpk"));
    if (existing) Put("data.qpk", testsupport::EncodeArchive(old));
    testsupport::RunOptions options;
    options.directory = dir.path();
    // Each run writes to a file of its own, so their lines cannot mix. The shell waits for both
    // and prints the two exit codes, which leaves "0 0" as its only output.
    const auto both = testsupport::Run(
        "/bin/sh",
        {"-c",
         "\"$0\" L data.qpk first.lst > first.out & \"$0\" L data.qpk second.lst > second.out & "
         "wait %1; a=$?; wait %2; echo $a $?",
         ARCMAKE},
        options);
    EXPECT_EQ(both.out, "0 0\n");
    std::string firstLines, secondLines;
    for (const auto& e : first) firstLines += e.name + " - Added.\n";
    for (const auto& e : second) secondLines += e.name + " - Added.\n";
    EXPECT_EQ(testsupport::ReadFile(Path("first.out")),
              Bytes(firstLines.begin(), firstLines.end()));
    EXPECT_EQ(testsupport::ReadFile(Path("second.out")),
              Bytes(secondLines.begin(), secondLines.end()));
    // The lock keeps each run's list together, in one order or the other.
    const auto before = existing ? old : std::vector<testsupport::ArchiveEntry>{};
    std::vector<testsupport::ArchiveEntry> one = first, other = second;
    one.insert(one.end(), second.begin(), second.end());
    other.insert(other.end(), first.begin(), first.end());
    const Bytes archive = ReadFile(Path("data.qpk"));
    // Entries of the two lists mixed together, or one list partly lost, match neither order.
    EXPECT_TRUE(archive == ArchiveOf(before, one) || archive == ArchiveOf(before, other));
  }
}

TEST_F(ArcMakeRun, WaitsWhileAnotherWriterHoldsTheArchive) {
  const Bytes old = testsupport::EncodeArchive({{"old", Data(10)}});
  Put("data.qpk", old);
  Put("pic.qim", Data(20));
  testsupport::RunOptions options;
  options.directory = dir.path();
  // flock(1) holds the archive's lock for half a second (less than ArcMake waits silently) and
  // copies the archive as it stands at the end; ArcMake starts once the lock is held.
  const auto run =
      testsupport::Run("/bin/sh",
                       {"-c",
                        "flock data.qpk -c 'touch held; sleep 0.5; cp data.qpk seen' & "
                        "while [ ! -e held ]; do sleep 0.01; done; \"$0\" F data.qpk pic.qim; wait",
                        ARCMAKE},
                       options);
  EXPECT_EQ(run.out, "pic.qim - Added.\n");
  EXPECT_EQ(ReadFile(Path("seen")), old);
  ExpectArchiveOf({"old", "pic.qim"});
}

TEST_F(ArcMakeRun, SaysAfterASecondThatAnotherProgramHoldsTheArchiveAndEndsOnSigint) {
  const Bytes old = testsupport::EncodeArchive({{"old", Data(10)}});
  Put("data.qpk", old);
  Put("pic.qim", Data(20));
  // A flock belongs to the open file, so the one ArcMake opens for itself conflicts with this one.
  // O_CLOEXEC keeps the child from carrying this descriptor, and the lock with it, into the
  // program.
  const int held = ::open(Path("data.qpk").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  // The child calls only what is allowed between fork and exec, and leaves with _exit so that the
  // test program's exit handlers and buffers are not run twice. SIGINT is set back to its default
  // because an ignored signal would stay ignored after exec.
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::signal(SIGINT, SIG_DFL);
    if (::chdir(dir.path().c_str()) != 0) ::_exit(127);
    ::execl(ARCMAKE, ARCMAKE, "F", "data.qpk", "pic.qim", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  std::string line;
  pollfd ready{out[0], POLLIN, 0};
  // Reads until a whole line is there, as one read may return part of it. Each wait is limited to
  // 10 seconds. The parent has closed its own writing end, so a child that dies early gives an end
  // of file here and not a hang.
  while (line.find('\n') == std::string::npos && ::poll(&ready, 1, 10000) > 0) {
    char bytes[256];
    const ssize_t got = ::read(out[0], bytes, sizeof bytes);
    if (got <= 0) break;
    line.append(bytes, static_cast<size_t>(got));
  }
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(line, "data.qpk is being written by another program; waiting\n");
  // The clock starts before the fork, so the time to start the program is included. The bound sits
  // a little under the expected second, and there is no upper one, so a slow machine does not fail
  // the test.
  EXPECT_GE(waited, std::chrono::milliseconds(900));
  ::kill(pid, SIGINT);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(out[0]);
  ::close(held);
  // The program has to end by the signal itself. An exit with a code, such as 127 after a failed
  // exec, does not count.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  EXPECT_EQ(ReadFile(Path("data.qpk")), old);
}

TEST_F(ArcMakeRun, RefusesTheArchiveItselfWithOneLineAndEndsAsAfterAMissingFile) {
  Put("a.qim", Data(3));
  Put("b.qim", Data(4));
  Put("list.txt", std::string("a.qim\ndata.qpk\nb.qim\n"));
  // The archive's own name stops the list like a missing file does: a.qim stays, b.qim is not
  // tried and the exit code is 0.
  const auto run = ArcMake({"L", "data.qpk", "list.txt"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out,
            "a.qim - Added.\n"
            "data.qpk is the archive data.qpk itself, which cannot be added to it\n");
  ExpectArchiveOf({"a.qim"});
  // Under another name of the same file too.
  ASSERT_EQ(::link(Path("data.qpk").c_str(), Path("same.qpk").c_str()), 0);
  const Bytes before = ReadFile(Path("data.qpk"));
  const auto other = ArcMake({"F", "data.qpk", "same.qpk"});
  EXPECT_EQ(other.exitCode, 0);
  EXPECT_EQ(other.out, "same.qpk is the archive data.qpk itself, which cannot be added to it\n");
  EXPECT_EQ(ReadFile(Path("data.qpk")), before);
}

TEST_F(ArcMakeRun, RefusesAListLineHoldingANulByteKeepingTheFilesBeforeIt) {
  Put("a.qim", Data(3));
  Put("b.qim", Data(4));
  // The length is given because the constructor would otherwise stop at the NUL. Read as a C
  // string the line would be "b.qim", a file that exists, so a program that stopped at the NUL
  // would add it without a word.
  Put("list.txt", std::string("a.qim\nb.qim\0../../\n", 19));
  const auto run = ArcMake({"L", "data.qpk", "list.txt"});
  EXPECT_EQ(run.exitCode, 64);
  EXPECT_EQ(run.out, "a.qim - Added.\nA path in the list holds a NUL byte: \"b.qim?../../\"\n");
  ExpectArchiveOf({"a.qim"});
}

TEST_F(ArcMakeRun, RefusesAnArchiveThatIsNotARegularFileWithoutWaiting) {
  // Opening a FIFO for writing normally blocks until a reader comes, so a program that opened it
  // without precaution would hang until the timeout.
  ASSERT_EQ(::mkfifo(Path("fifo.qpk").c_str(), 0644), 0);
  Put("pic.qim", Data(3));
  Put("list.txt", std::string("pic.qim\n"));
  // A device that never ends, were it read.
  for (const std::string archive : {"fifo.qpk", "/dev/zero"}) {
    for (const auto& args : std::vector<std::vector<std::string>>{{"F", archive, "pic.qim"},
                                                                  {"L", archive, "list.txt"}}) {
      const auto run = ArcMake(args);
      EXPECT_FALSE(run.timedOut) << archive;
      EXPECT_EQ(run.exitCode, 73) << archive;
      EXPECT_EQ(run.out, archive + " is not a regular file, so it cannot be an archive\n");
    }
  }
}

TEST_F(ArcMakeRun, CopiesAFileToItsEndWhateverSizeItReports) {
  // The kernel reports a size of 0 for /proc files.
  const auto proc = ArcMake({"F", "data.qpk", "/proc/self/status"});
  EXPECT_EQ(proc.out, "/proc/self/status - Added.\n");
  auto archive = Archive();
  ASSERT_EQ(archive.entries.size(), 1u);
  EXPECT_EQ(archive.entries[0].name, "/proc/self/s");
  // The size cannot come from what the system reported beforehand; it has to match the bytes
  // actually copied.
  EXPECT_EQ(archive.entries[0].size, static_cast<int32_t>(archive.entries[0].data.size()));
  const std::string status(archive.entries[0].data.begin(), archive.entries[0].data.end());
  // /proc/self is the process that reads it, so the text names ArcMake itself and shows that real
  // content was stored.
  EXPECT_EQ(status.rfind("Name:\tArcMake\n", 0), 0u) << status;
  ExpectArchiveOf({"/proc/self/s"});

  // A pipe reports none; three chunks and a bit come through it.
  const Bytes piped = Data(3 * 64000 + 17, 9);
  testsupport::RunOptions options;
  options.directory = dir.path();
  options.closeStdin = false;
  options.stdinText.assign(piped.begin(), piped.end());
  const auto pipe = testsupport::Run(ARCMAKE, {"F", "data.qpk", "/dev/stdin"}, options);
  EXPECT_EQ(pipe.out, "/dev/stdin - Added.\n");
  archive = Archive();
  ASSERT_EQ(archive.entries.size(), 2u);
  EXPECT_EQ(archive.entries[1].data, piped);
  ExpectArchiveOf({"/proc/self/s", "/dev/stdin"});
}

TEST_F(ArcMakeRun, RefusesPathsLongerThan255CharactersTouchingNothing) {
  // Each long path is one character more than a path that exists, which a cut would name.
  std::filesystem::create_directory(Path("d"));
  // Two characters of directory and 253 of file name, 255 in all. The longer path below has a last
  // part of 254, which file systems commonly allow, so the refusal has to come from ArcMake's own
  // limit.
  const std::string cutFile = "d/" + std::string(253, 'x');
  const std::string cutArchive = "d/" + std::string(253, 'z');
  Put(cutFile, Data(4));
  Put("pic.qim", Data(5));
  Put("list.txt", std::string("pic.qim\n"));
  const Bytes old = testsupport::EncodeArchive({{"old", Data(10)}});
  Put(cutArchive, old);
  Put("data.qpk", old);
  const std::string longFile = cutFile + "y";
  const std::string longArchive = cutArchive + "y";
  // The long path stands as the file, as the list and as the archive, under both cases of the
  // letters. In the last line both paths are too long.
  const std::vector<std::vector<std::string>> commandLines = {
      {"F", "data.qpk", longFile},    {"L", "data.qpk", longFile},  {"F", longArchive, "pic.qim"},
      {"l", longArchive, "list.txt"}, {"f", longArchive, longFile},
  };
  for (const auto& args : commandLines) {
    const auto run = ArcMake(args);
    // The archive's path is checked first, so it is the one named when both are too long.
    const std::string& longOne = args[1].size() > 255 ? args[1] : args[2];
    EXPECT_EQ(run.exitCode, 64) << args[0];
    EXPECT_EQ(run.out, "The path \"" + longOne + "\" is longer than 255 characters\n");
    EXPECT_EQ(ReadFile(Path("data.qpk")), old);
    EXPECT_EQ(ReadFile(Path(cutArchive)), old);
  }
  // A longer line of a list ends the list there, after the files before it.
  Put("long.lst", "pic.qim\n" + longFile + "\nlist.txt\n");
  const auto listed = ArcMake({"L", "data.qpk", "long.lst"});
  EXPECT_EQ(listed.exitCode, 64);
  // The message shows the first 255 characters of the line and then three dots. list.txt, which
  // follows it in the list, exists but is not added.
  EXPECT_EQ(listed.out, "pic.qim - Added.\nA path in the list is longer than 255 characters: \"" +
                            cutFile + "...\"\n");
  ExpectArchiveOf({"old", "pic.qim"});
  // 255 characters are taken as they are.
  EXPECT_EQ(ArcMake({"F", cutArchive, cutFile}).out, cutFile + " - Added.\n");
  ExpectArchiveOf({"old", cutFile.substr(0, 12)}, cutArchive);
}

TEST_F(ArcMakeRun, ShowsControlsAndBrokenUtf8InNamesAsQuestionMarksAndKeepsUtf8) {
  // Pairs of the name given and the name as printed. A lone 0x9b is a terminal control and also
  // broken UTF-8, and 0xd0 opens a two-byte character that does not follow; each becomes one
  // question mark. The literal after 0x9b is split because the digit 2 would be taken into the hex
  // escape.
  const std::vector<std::pair<std::string, std::string>> names = {
      {"\x1b[31mred.qim", "?[31mred.qim"},
      {"\x9b"
       "2Jclear.qim",
       "?2Jclear.qim"},
      {"bell\x07\x7f.qim", "bell??.qim"},
      {"\xd0\xa1\xd0\xbd\xd0\xb5\xd0\xb3.qim", "\xd0\xa1\xd0\xbd\xd0\xb5\xd0\xb3.qim"},
      {"half\xd0.qim", "half?.qim"},
  };
  std::string list, lines;
  std::vector<std::string> stored;
  for (const auto& [name, shown] : names) {
    Put(name, Data(6));
    list += name + "\n";
    lines += shown + " - Added.\n";
    // The limit counts bytes and not characters: four two-byte letters and ".qim" make exactly 12.
    stored.push_back(name.substr(0, 12));  // the bytes as given
  }
  Put("list.txt", list);
  const auto run = ArcMake({"L", "data.qpk", "list.txt"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, lines);
  ExpectArchiveOf(stored);
  // Lines of failures repeat names the same way.
  EXPECT_EQ(ArcMake({"F", "\x1b]0;x\x07/data.qpk", names[0].first}).out,
            "Unable to create ?]0;x?/data.qpk\n");
  EXPECT_EQ(ArcMake({"F", "data.qpk", names[0].first}).out, "File with this name already exist\n");
}

TEST_F(ArcMakeRun, AnswersToItsLowerCaseName) {
  // The lower-case name is looked for beside the program itself, so both have to be in the same
  // directory when the test runs.
  const std::string lower = std::filesystem::path(ARCMAKE).parent_path() / "arcmake";
  testsupport::RunOptions options;
  options.directory = dir.path();
  EXPECT_EQ(testsupport::Run(lower, {}, options).out, kUsage);
}

}  // namespace

}  // namespace arcmake
