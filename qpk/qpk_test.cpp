// qpk run as a user runs it, over archives made byte by byte and over the show's own data.qpk.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/files.h"
#include "testsupport/picture_reader.h"
#include "testsupport/process.h"
#include "testsupport/show_archive.h"

namespace {

using testsupport::ArchiveEntry;
using testsupport::Bytes;
using testsupport::RunResult;
using testsupport::TempDir;

// Runs the built qpk with args. Tests that leave directory out give full paths under their
// TempDir. Those that set it can use bare names, so that the lines they compare hold x.qpk and not
// the temporary folder's path; extract without -C also writes into that directory, which keeps its
// files inside the TempDir.
RunResult Qpk(const std::vector<std::string>& args, const std::string& directory = {}) {
  testsupport::RunOptions options;
  options.directory = directory;
  return testsupport::Run(QPK_BINARY, args, options);
}

// The show played headless on the virtual clock in dir, as far as a key at tick 1800.
RunResult Cartoon(const TempDir& dir, const std::string& record = {}) {
  testsupport::RunOptions options;
  options.directory = dir.path();
  // The keys are written as tick:key, so enter comes at tick 0, x at tick 1800 and enter again at
  // tick 1801. On the virtual clock these ticks do not depend on how fast the machine is, so a run
  // gives the same output wherever the tests run.
  options.env = {{"CARTOON_DISPLAY", "none"},
                 {"CARTOON_CLOCK", "virtual"},
                 {"CARTOON_KEYS", "0:enter,1800:x,1801:enter"}};
  if (record.empty()) {
    // A CARTOON_RECORD set in the environment of the test run itself would otherwise reach the
    // player and make it record; it is taken out unless a test asks for a recording.
    options.unsetEnv = {"CARTOON_RECORD"};
  } else {
    options.env["CARTOON_RECORD"] = record;
  }
  options.timeoutSeconds = 60;
  return testsupport::Run(CARTOON_BINARY, {}, options);
}

// Text and Data copy byte for byte between the two forms, without any conversion of line ends or
// characters. A string literal handed to Data becomes a std::string first, which ends at the
// literal's first zero byte, so data that holds zero bytes has to be built in another way, as
// EntryHeader and the test of all 256 byte values do.
std::string Text(const Bytes& bytes) {
  return {bytes.begin(), bytes.end()};
}

Bytes Data(const std::string& text) {
  return {text.begin(), text.end()};
}

// The entry header (name, mark 146, dataOffset 22, size) of one entry, for archives that a
// writer would never make.
Bytes EntryHeader(const std::string& name, int32_t size) {
  Bytes out{static_cast<unsigned char>(name.size())};
  // The length byte above takes the name's full length while the field keeps 12 bytes:
  // "abcdefghijklm" gives the length 13 and the bytes abcdefghijkl, and "cut" gives the length 3
  // and nine zero bytes after the name. The header is 1 + 12 + 1 + 4 + 4 = 22 bytes long, so a
  // dataOffset of 22 puts the data right behind it.
  for (size_t i = 0; i < 12; ++i) out.push_back(i < name.size() ? name[i] : 0);
  out.push_back(146);
  testsupport::PutU32(out, 22);
  // The cast keeps the bits of a negative size: -1 is stored as FF FF FF FF, which is -1 again for
  // a reader that takes the field as a signed number. That is how the tests of damage make a
  // negative size.
  testsupport::PutU32(out, static_cast<uint32_t>(size));
  return out;
}

// Takes a by value and grows that copy, so one archive can be joined to several tails and calls
// can be nested to lay header, data and further entries behind one another. Nothing in the
// archive's own header is brought up to date: its count and total still speak of a alone, which
// the test of repaired additions relies on.
Bytes Join(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Many tests below count on these sizes. The archive's header takes 10 bytes and an entry's 22, so
// the data of a.txt starts at 32, that of b.qim at 32 + 5 + 22 = 59 and that of c.txt at 59 + 0 +
// 22 = 81, and the archive ends at 89. The entry b.qim is empty, so it has a picture's name and no
// picture in it.
const std::vector<ArchiveEntry> kThree = {
    {"a.txt", Data("alpha")}, {"b.qim", Data("")}, {"c.txt", Data("charlie!")}};

TEST(QpkCommandLine, PrintsItsUsageForNoOrWrongArguments) {
  TempDir dir;
  testsupport::WriteFile(dir / "x.qpk", testsupport::EncodeArchive(kThree));
  // The archive exists and is whole, so that what is wrong in each case is the arguments alone: no
  // command or an unknown one, an argument too many, an option that belongs to another command, -C
  // without its folder, and png and sheet without the name of the file to make.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"list"},
      {"frob", dir / "x.qpk"},
      {"list", dir / "x.qpk", "extra"},
      {"check", dir / "x.qpk", "--json"},
      {"list", dir / "x.qpk", "--force"},
      {"extract", dir / "x.qpk", "-C"},
      {"png", dir / "x.qpk", "a.txt"},
      {"sheet", dir / "x.qpk"},
  };
  for (const auto& args : cases) {
    const RunResult result = Qpk(args);
    // The exit codes in these tests follow one pattern: 64 for arguments that qpk cannot take, 65
    // for an archive, entry or kit that is not as it should be, 66 for something named that is not
    // there, 71 when memory runs out and 73 for a file or folder that may not or cannot be made.
    EXPECT_EQ(result.exitCode, 64) << ::testing::PrintToString(args);
    // Looking for the text with rfind from position 0 can match at the very start only, so a
    // result of 0 means "starts with". The tests below use this form wherever the rest of the
    // output is left open.
    EXPECT_EQ(result.out.rfind("Usage: qpk list ARCHIVE [--json]\n", 0), 0u) << result.out;
  }
}

TEST(QpkCommandLine, RefusesAMissingFileOrOneThatIsNoArchive) {
  TempDir dir;
  // Four bytes with the right mark but without the rest of the 10-byte header, against a file that
  // is long enough and has the wrong mark: both have to end in the same line. The cases below add
  // a name that does not exist and a folder, which cannot be opened as an archive either.
  testsupport::WriteFile(dir / "short.qpk", std::string("QPK>"));
  testsupport::WriteFile(dir / "other.qpk", std::string("PK\3\4 this is a zip file"));
  struct Case {
    std::string file;
    int exitCode;
    std::string line;
  };
  const std::vector<Case> cases = {
      {dir / "none.qpk", 66, "Cannot open the archive " + (dir / "none.qpk") + "\n"},
      {dir.path(), 66, "Cannot open the archive " + dir.path() + "\n"},
      {dir / "short.qpk", 65, dir / "short.qpk" + " is not a QPK archive\n"},
      {dir / "other.qpk", 65, dir / "other.qpk" + " is not a QPK archive\n"},
  };
  for (const Case& c : cases) {
    for (const std::string command : {"list", "check", "extract"}) {
      // Run inside the TempDir, so that an extract that went on in spite of the refusal would
      // write there and not where the tests were started.
      const RunResult result = Qpk({command, c.file}, dir.path());
      EXPECT_EQ(result.exitCode, c.exitCode) << command << " " << c.file;
      EXPECT_EQ(result.out, c.line) << command;
    }
  }
}

TEST(QpkList, ShowsEveryEntryInArchiveOrderThenTheHeaderAndTheLength) {
  TempDir dir;
  const Bytes archive = testsupport::EncodeArchive(kThree);
  testsupport::WriteFile(dir / "x.qpk", archive);
  const RunResult result = Qpk({"list", dir / "x.qpk"});
  EXPECT_EQ(result.exitCode, 0);
  // The columns are position, name, size and offset of the data, split by tabs. The offsets 32, 59
  // and 81 follow from the sizes before them, and since EncodeArchive records the true total, the
  // header's total and the file's length are the same number here.
  EXPECT_EQ(result.out,
            "1\ta.txt\t5\t32\n"
            "2\tb.qim\t0\t59\n"
            "3\tc.txt\t8\t81\n"
            "3 entries; header: count 3, total " +
                std::to_string(archive.size()) + "; file length " + std::to_string(archive.size()) +
                "\n");
}

TEST(QpkList, MarksTheEntriesThatAReaderCanNeverReach) {
  TempDir dir;
  Bytes archive = testsupport::EncodeArchive(
      {{"same.txt", Data("first")}, {"other", Data("x")}, {"same.txt", Data("second")}});
  // A name length above 12, which no name looked for can match.
  archive = Join(Join(archive, EntryHeader("long-name-is", 2)), Data("zz"));
  testsupport::WriteFile(dir / "x.qpk", archive);
  const RunResult result = Qpk({"list", dir / "x.qpk"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_NE(result.out.find("1\tsame.txt\t5\t32\n"), std::string::npos) << result.out;
  // The third entry's data offset follows from the walk: the first entry's data ends at 32 + 5 =
  // 37, the second's at 37 + 22 + 1 = 60, and 60 + 22 = 82. An unreachable entry is still listed
  // with its size and offset; the reason is one more column at the end of its line.
  EXPECT_NE(result.out.find("3\tsame.txt\t6\t82\tunreachable: entry 1 has the same name\n"),
            std::string::npos)
      << result.out;

  Bytes longName = testsupport::EncodeArchive({});
  Bytes header = EntryHeader("abc", 1);
  // The length byte is changed after the header is made, so it says 13 while the field holds abc
  // and nine zero bytes. The list shows the whole field of 12 for such a name, each zero byte as a
  // question mark, which gives abc and nine of them.
  header[0] = 13;
  longName = Join(Join(longName, header), Data("q"));
  testsupport::WriteFile(dir / "long.qpk", longName);
  const RunResult marked = Qpk({"list", dir / "long.qpk"});
  EXPECT_NE(
      marked.out.find("1\tabc?????????\t1\t32\tunreachable: its name length 13 is above 12\n"),
      std::string::npos)
      << marked.out;
}

TEST(QpkList, GivesOneJsonDocumentEvenForNamesOfControlBytesAndQuotes) {
  TempDir dir;
  testsupport::WriteFile(dir / "x.qpk",
                         testsupport::EncodeArchive(
                             {{"a\"b\\c", Data("1")}, {"\x01\xff", Data("2")}, {"a\"b\\c", {}}}));
  const RunResult result = Qpk({"list", dir / "x.qpk", "--json"});
  EXPECT_EQ(result.exitCode, 0);
  testsupport::WriteFile(dir / "list.json", result.out);
  // Python's json module judges the document as a reader of its own: by default it refuses a raw
  // control byte inside a string, so the name holding byte 1 parses only if qpk escaped it. The
  // third entry repeats the first one's name and has to come out as not reachable.
  const RunResult parsed = testsupport::Run(
      "/usr/bin/python3", {"-c",
                           "import json,sys; d=json.load(open(sys.argv[1])); "
                           "print(len(d['entries']), [e['name'] for e in d['entries']], "
                           "[e['reachable'] for e in d['entries']], d['damage'])",
                           dir / "list.json"});
  EXPECT_EQ(parsed.exitCode, 0) << result.out << parsed.err;
  // A byte that is no UTF-8 shows as the text lines show it.
  EXPECT_EQ(parsed.out, "3 ['a\"b\\\\c', '\\x01?', 'a\"b\\\\c'] [True, True, False] None\n");
}

// Archives damaged as the reader and ArcMake see damage, each after one sound entry.
struct Damage {
  const char* what;
  // The bytes laid behind a sound archive. The offset 32 in line holds only when that archive is a
  // single entry without data (10 + 22 + 0); a test that joins the tail to a longer one replaces
  // the offset in the text before it compares.
  Bytes tail;
  std::string line;  // what follows "<archive> is damaged: "
};

// One case for each way the walk over the entries can stop: fewer than 22 bytes left for a header,
// a size below 0, and a size that reaches past the end of the file. The order matters, as the
// extract test takes the last of them by its index 2; a new case belongs at the end.
std::vector<Damage> Damages() {
  return {
      {"a header cut short", Data("\x05short"),
       "the entry header at offset 32 is cut short by the end of the file"},
      {"a negative size", EntryHeader("neg.qim", -1),
       "the entry \"neg.qim\" at offset 32 has a negative size"},
      {"data past the end", Join(EntryHeader("long.qim", 100), Data("abc")),
       "the entry \"long.qim\" at offset 32 runs past the end of the file"},
  };
}

TEST(QpkList, ListsTheEntriesBeforeTheDamageAndSaysWhatIsDamaged) {
  TempDir dir;
  for (const Damage& damage : Damages()) {
    const std::string file = dir / "d.qpk";
    testsupport::WriteFile(file, Join(testsupport::EncodeArchive({{"ok", Data("")}}), damage.tail));
    const RunResult result = Qpk({"list", file});
    EXPECT_EQ(result.exitCode, 65) << damage.what;
    // The sound entry before the damage is still listed and counted, and the line that names the
    // damage comes after the summary. A script that reads the list therefore gets the entries
    // found so far and has to look at the exit code to learn that there was damage.
    EXPECT_EQ(result.out.rfind("1\tok\t0\t32\n1 entries; header:", 0), 0u) << result.out;
    EXPECT_NE(result.out.find("\n" + file + " is damaged: " + damage.line + "\n"),
              std::string::npos)
        << damage.what << ": " << result.out;
  }
}

// ArcMake run in directory as a user runs it.
RunResult ArcMake(const std::vector<std::string>& args, const std::string& directory) {
  testsupport::RunOptions options;
  options.directory = directory;
  return testsupport::Run(ARCMAKE_BINARY, args, options);
}

// The names that `qpk list` gives for the entries, in order.
std::vector<std::string> ListedNames(const std::string& listed) {
  // Takes the text between a line's first and second tab, so "2, tab, b.qim, tab, 0, tab, 59"
  // gives b.qim. The first line without a tab is the summary that starts with the number of
  // entries, and the loop ends there, which keeps the damage line after it out of the names. Text
  // after the last line end is not looked at.
  std::vector<std::string> names;
  size_t at = 0;
  for (size_t end; (end = listed.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string line = listed.substr(at, end - at);
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) break;
    names.push_back(line.substr(tab + 1, line.find('\t', tab + 1) - tab - 1));
  }
  return names;
}

// cartoon, looking for its first picture, and ArcMake, looking for a new name, walk a damaged
// archive as qpk does: they stop at the damage that qpk names, and ArcMake knows every name qpk
// lists before it. Where an addition could have left the damage, ArcMake cuts it off instead, and
// then holds what qpk listed.
TEST(QpkList, ListsTheEntriesThatCartoonAndArcMakeFindBeforeTheDamageTheyStopAt) {
  struct Case {
    std::string what;
    std::vector<ArchiveEntry> whole;  // written as ArcMake writes them
    Bytes tail;                       // from the end of the whole entries
    std::vector<std::string> listed;
    std::string damage;
    bool lastPiece;  // an addition cut off part-way at the end of the whole entries leaves it
  };
  // The whole part is 10 bytes of header, 22 + 1 for a.qim and 22 + 0 for b.qim, so a tail behind
  // it starts at offset 55, the number in the messages of the cases that use it.
  const std::vector<ArchiveEntry> two = {{"a.qim", Data("x")}, {"b.qim", Data("")}};
  const std::vector<std::string> twoNames = {"a.qim", "b.qim"};
  // The other offsets come about in the same way: an archive without entries ends at 10, one entry
  // of 5 bytes ends at 10 + 22 + 5 = 37, and in the last case the entries of 1, 2 and 0 bytes end
  // at 33, 57 and 79. There the damage lies one whole entry behind the end of the part that
  // ArcMake would have written, so it is not what one broken-off addition leaves.
  const std::vector<Case> cases = {
      {"a header cut short first",
       {},
       Data("\x03"
            "ab"),
       {},
       "the entry header at offset 10 is cut short by the end of the file",
       true},
      {"a header cut short", two, Data("\x05pic"), twoNames,
       "the entry header at offset 55 is cut short by the end of the file", true},
      {"a negative size", two, Join(EntryHeader("neg.qim", -3), Data("abc")), twoNames,
       "the entry \"neg.qim\" at offset 55 has a negative size", false},
      {"data past the end", two, Join(EntryHeader("long.qim", 4), Data("abc")), twoNames,
       "the entry \"long.qim\" at offset 55 runs past the end of the file", true},
      {"a size at the 32-bit limit", two, EntryHeader("huge", 0x7FFFFFFF), twoNames,
       "the entry \"huge\" at offset 55 runs past the end of the file", true},
      {"whole entries after the damage",
       {{"a.qim", Data("12345")}},
       Join(EntryHeader("bad\x1b[2J", -1), testsupport::EncodeArchive({{"c.qim", {}}})),
       {"a.qim"},
       "the entry \"bad?[2J\" at offset 37 has a negative size",
       false},
      // A name length above 12 is walked over like any other.
      {"a name twice and a name too long",
       {{"a.qim", Data("1")}, {"a.qim", Data("22")}},
       Join(Join(EntryHeader("abcdefghijklm", 0), EntryHeader("cut", 9)), Data("1")),
       {"a.qim", "a.qim", "abcdefghijkl"},
       "the entry \"cut\" at offset 79 runs past the end of the file",
       false},
  };
  TempDir dir;
  testsupport::WriteFile(dir / "new.qim", Data("new"));
  for (const Case& c : cases) {
    const Bytes whole = testsupport::EncodeArchive(c.whole);
    Bytes damaged = Join(whole, c.tail);
    // A total that records no addition under way anywhere: no entry header starts at offset 1.
    damaged[6] = 1;
    damaged[7] = damaged[8] = damaged[9] = 0;
    // The tail is joined first and the total set to 1 afterwards, in the four bytes from offset 6,
    // low byte first. With the true total left in place, ArcMake would take a tail that starts at
    // that length for an addition that was broken off and cut it away, and the three programs
    // could not be compared on the same damage.
    testsupport::WriteFile(dir / "data.qpk", damaged);

    const RunResult listed = Qpk({"list", "data.qpk"}, dir.path());
    EXPECT_EQ(listed.exitCode, 65) << c.what;
    EXPECT_EQ(ListedNames(listed.out), c.listed) << c.what;
    EXPECT_NE(listed.out.find("\ndata.qpk is damaged: " + c.damage + "\n"), std::string::npos)
        << c.what << ": " << listed.out;

    // The player asks for back2.qim first, and no case holds an entry of that name, so its search
    // walks on until it meets the damage. Its message then has to name the same entry and offset
    // as the list did.
    const RunResult played = Cartoon(dir);
    EXPECT_EQ(played.exitCode, 65) << c.what;
    EXPECT_EQ(played.out,
              "Loading...data.qpk is damaged: " + c.damage + " (looking for \"back2.qim\")\n")
        << c.what;

    const RunResult added = ArcMake({"F", "data.qpk", "new.qim"}, dir.path());
    EXPECT_EQ(added.exitCode, 65) << c.what;
    EXPECT_EQ(added.out, "data.qpk is damaged: " + c.damage + " (looking for \"new.qim\")\n")
        << c.what;
    // A name that lies before the damage is found before the walk gets that far, so ArcMake
    // answers with 6 instead of the damage. This runs over whole alone: the over-long name in the
    // last case's tail is listed by qpk but could not be looked up by its 13 characters.
    for (const ArchiveEntry& entry : c.whole) {
      EXPECT_EQ(ArcMake({"F", "data.qpk", entry.name}, dir.path()).exitCode, 6)
          << c.what << ": " << entry.name;
    }
    // None of the runs above may have changed the archive, the refused additions included.
    EXPECT_EQ(testsupport::ReadFile(dir / "data.qpk"), damaged) << c.what;

    if (!c.lastPiece) continue;
    // The header's total records the length before the piece: an addition was under way there.
    testsupport::WriteFile(dir / "data.qpk", Join(whole, c.tail));
    const RunResult repaired = ArcMake({"F", "data.qpk", "new.qim"}, dir.path());
    EXPECT_EQ(repaired.exitCode, 0) << c.what;
    EXPECT_EQ(repaired.out.rfind("Repaired data.qpk: cut off ", 0), 0u) << repaired.out;
    const RunResult after = Qpk({"list", "data.qpk"}, dir.path());
    EXPECT_EQ(after.exitCode, 0) << c.what << ": " << after.out;
    std::vector<std::string> kept = c.listed;
    kept.push_back("new.qim");
    EXPECT_EQ(ListedNames(after.out), kept) << c.what;
  }
}

TEST(QpkExtract, WritesEveryReachableEntryWithItsExactBytes) {
  TempDir dir;
  std::vector<ArchiveEntry> entries = kThree;
  // The second a.txt comes after the first, so writing it as well would leave "shadowed" in the
  // file. The test checks both that its line is printed and that the file still holds "alpha";
  // skipping such an entry is no failure, and the exit code stays 0.
  entries.push_back({"a.txt", Data("shadowed")});
  Bytes binary;
  // One byte of each value from 0 to 255, among them the zero byte and both line-end characters,
  // so that a conversion of any byte on the way to the disk would show.
  for (int i = 0; i < 256; ++i) binary.push_back(static_cast<unsigned char>(i));
  entries.push_back({"bytes.bin", binary});
  testsupport::WriteFile(dir / "x.qpk", testsupport::EncodeArchive(entries));
  testsupport::RunOptions options;
  const RunResult result = Qpk({"extract", "x.qpk"}, dir.path());
  EXPECT_EQ(result.exitCode, 0) << result.out;
  EXPECT_EQ(result.out, "Skipping entry 4 \"a.txt\", unreachable: entry 1 has the same name\n");
  EXPECT_EQ(Text(testsupport::ReadFile(dir / "a.txt")), "alpha");
  EXPECT_EQ(Text(testsupport::ReadFile(dir / "b.qim")), "");
  EXPECT_EQ(Text(testsupport::ReadFile(dir / "c.txt")), "charlie!");
  EXPECT_EQ(testsupport::ReadFile(dir / "bytes.bin"), binary);
}

TEST(QpkExtract, WritesOnlyTheNamedEntriesIntoTheDirectoryGiven) {
  TempDir dir;
  testsupport::WriteFile(dir / "x.qpk", testsupport::EncodeArchive(kThree));
  std::filesystem::create_directory(dir / "out");
  // The folder option stands between two entry names, which shows that its place among the
  // arguments does not matter. The name that is not found is told and sets the exit code to 66,
  // but c.txt is written all the same. Nothing lands in the working directory itself.
  const RunResult result = Qpk({"extract", "x.qpk", "c.txt", "-C", "out", "nothing"}, dir.path());
  EXPECT_EQ(result.exitCode, 66);
  EXPECT_EQ(result.out, "There is no entry \"nothing\" in x.qpk\n");
  EXPECT_EQ(Text(testsupport::ReadFile(dir / "out/c.txt")), "charlie!");
  EXPECT_FALSE(testsupport::FileExists(dir / "out/a.txt"));
  EXPECT_FALSE(testsupport::FileExists(dir / "c.txt"));

  // A folder that is a file cannot be made.
  testsupport::WriteFile(dir / "plain", std::string("file"));
  // A plain file already has the folder's name. The start of the message alone is compared,
  // because the system's own reason follows it and its words can differ between systems. The file
  // has to keep its content.
  const RunResult notDirectory = Qpk({"extract", "x.qpk", "-C", "plain"}, dir.path());
  EXPECT_EQ(notDirectory.exitCode, 73);
  EXPECT_EQ(notDirectory.out.rfind("Cannot make the directory plain: ", 0), 0u) << notDirectory.out;
  EXPECT_EQ(Text(testsupport::ReadFile(dir / "plain")), "file");
}

TEST(QpkExtract, KeepsAnExistingFileUnlessForcedAndNeverWritesThroughALink) {
  TempDir dir;
  testsupport::WriteFile(dir / "x.qpk", testsupport::EncodeArchive(kThree));
  testsupport::WriteFile(dir / "a.txt", std::string("mine"));
  // Without -C the folder is the working directory, written as a dot, which is why the message
  // says ./a.txt and not a.txt. A name that is taken stops that entry and gives 73 while the file
  // keeps its old content.
  const RunResult kept = Qpk({"extract", "x.qpk", "a.txt"}, dir.path());
  EXPECT_EQ(kept.exitCode, 73);
  EXPECT_EQ(kept.out, "./a.txt exists; --force replaces it\n");
  EXPECT_EQ(Text(testsupport::ReadFile(dir / "a.txt")), "mine");

  const RunResult forced = Qpk({"extract", "x.qpk", "a.txt", "--force"}, dir.path());
  EXPECT_EQ(forced.exitCode, 0) << forced.out;
  EXPECT_EQ(Text(testsupport::ReadFile(dir / "a.txt")), "alpha");

  // A link under an entry's name is replaced itself; the file it points to stays as it was.
  testsupport::WriteFile(dir / "target", std::string("do not touch"));
  ASSERT_EQ(testsupport::Run("/bin/ln", {"-s", dir / "target", dir / "c.txt"}).exitCode, 0);
  // The link itself makes the name taken, so without --force it is refused like a file. With
  // --force the new file takes the link's place in the folder: c.txt then reads as the entry, and
  // target, which a write through the link would have changed, still holds its own text.
  EXPECT_EQ(Qpk({"extract", "x.qpk", "c.txt"}, dir.path()).exitCode, 73);
  EXPECT_EQ(Qpk({"extract", "x.qpk", "c.txt", "--force"}, dir.path()).exitCode, 0);
  EXPECT_EQ(Text(testsupport::ReadFile(dir / "target")), "do not touch");
  EXPECT_EQ(Text(testsupport::ReadFile(dir / "c.txt")), "charlie!");
  // The complete list of the folder, hidden names included, shows that the runs above left no
  // half-made file beside the final names.
  const RunResult leftovers = testsupport::Run("/bin/ls", {"-A", dir.path()});
  EXPECT_EQ(leftovers.out, "a.txt\nc.txt\ntarget\nx.qpk\n");
}

TEST(QpkExtract, RemovesItsNewFileWhenASignalEndsItAndKeepsWhatWasThere) {
  // a.txt and then c.txt over a c.txt of the user's, the signal sent as one of them is written:
  // at the first, nothing new may be left; at the second, a.txt is in place. c.txt stays as it
  // was.
  const struct {
    int signal;
    int atWrite;  // the write to a file that the signal interrupts
  } cases[] = {{SIGINT, 1}, {SIGTERM, 2}, {SIGHUP, 1}, {SIGHUP, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.signal)) + " at write " + std::to_string(c.atWrite));
    TempDir dir;
    testsupport::WriteFile(dir / "x.qpk", testsupport::EncodeArchive(kThree));
    testsupport::WriteFile(dir / "c.txt", std::string("mine"));
    testsupport::RunOptions options;
    options.directory = dir.path();
    // Through this environment the run gets the signal at its write number atWrite to a file. Each
    // of the two entries fits in one block and so takes one write: write 1 belongs to a.txt and
    // write 2 to c.txt, in the order of the arguments.
    options.env = testsupport::KillAtWriteEnv(KILL_AT_WRITE, "KILL_AT_WRITE", c.atWrite, c.signal);
    const RunResult run =
        testsupport::Run(QPK_BINARY, {"extract", "x.qpk", "a.txt", "c.txt", "--force"}, options);
    // The run has to end by the signal itself and not by an exit code, so that a shell or script
    // that started qpk can tell that it was stopped.
    EXPECT_EQ(run.signal, c.signal) << run.out;
    EXPECT_EQ(Text(testsupport::ReadFile(dir / "c.txt")), "mine");
    const bool first = c.atWrite == 2;
    // When the signal comes at the second write, a.txt is written whole but still waits in its
    // batch for its name. The end of the program has to give it that name, while the unfinished
    // c.txt is dropped and the user's file of that name stays, although --force was given.
    if (first) {
      EXPECT_EQ(Text(testsupport::ReadFile(dir / "a.txt")), "alpha");
    }
    EXPECT_EQ(testsupport::Run("/bin/ls", {"-A", dir.path()}).out,
              std::string(first ? "a.txt\n" : "") + "c.txt\nx.qpk\n");
  }
}

TEST(QpkExtract, PutsInPlaceWholeEveryFileWrittenBeforeASignalEndsItAndNothingElse) {
  // Ten entries, put in place together once written; the signal comes as the Nth is written:
  // the entries before it are in place, each whole, and no other file is left.
  std::vector<ArchiveEntry> entries;
  for (int i = 0; i < 10; ++i) {
    // The files grow from 1,000 to 10,000 bytes and each has its own letter, from a to j, so a
    // file cut short or filled from another entry would not compare equal. Ten files are far below
    // the 512 and the 64 MiB at which a batch is full, so it is the signal that brings them under
    // their names.
    entries.push_back({"f" + std::to_string(i) + ".txt",
                       Data(std::string(static_cast<size_t>(1000 * (i + 1)), char('a' + i)))});
  }
  const struct {
    int signal;
    int atWrite;
  } cases[] = {{SIGINT, 1}, {SIGTERM, 2}, {SIGHUP, 6}, {SIGTERM, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.signal)) + " at write " + std::to_string(c.atWrite));
    TempDir dir;
    testsupport::WriteFile(dir / "x.qpk", testsupport::EncodeArchive(entries));
    testsupport::RunOptions options;
    options.directory = dir.path();
    options.env = testsupport::KillAtWriteEnv(KILL_AT_WRITE, "KILL_AT_WRITE", c.atWrite, c.signal);
    const RunResult run = testsupport::Run(QPK_BINARY, {"extract", "x.qpk", "-C", "out"}, options);
    EXPECT_EQ(run.signal, c.signal) << run.out;
    std::string names;
    // A signal at write N leaves the N - 1 entries before it: for write 6 that is f0.txt to
    // f4.txt, for write 1 an empty folder. The names are gathered in the order in which ls prints
    // them, one digit each, so the text can be compared as a whole.
    for (int i = 0; i < c.atWrite - 1; ++i) {
      const ArchiveEntry& entry = entries[static_cast<size_t>(i)];
      names += entry.name + "\n";
      EXPECT_TRUE(testsupport::ReadFile(dir / ("out/" + entry.name)) == entry.data) << entry.name;
    }
    EXPECT_EQ(testsupport::Run("/bin/ls", {"-A", dir / "out"}).out, names);
  }
}

TEST(QpkExtract, PutsEveryFileInPlaceInOrderWhateverHowManyFilesTheProcessMayOpen) {
  // More entries than a low limit of open files lets one batch hold, and one name already taken
  // in the middle: every other file whole, that one kept, said once, and nothing else left.
  std::vector<ArchiveEntry> entries;
  for (int i = 0; i < 300; ++i) {
    // The sizes run from 1 byte to 1 + 6 * 300 = 1,801, since % and * are worked out from left to
    // right: i % 7 first, then times 300. Letters repeat every 26 files and sizes every 7, so
    // neighbouring files differ in both.
    entries.push_back(
        {"f" + std::to_string(i) + ".txt",
         Data(std::string(static_cast<size_t>(1 + i % 7 * 300), char('a' + i % 26)))});
  }
  const struct {
    const char* what;
    // With 90 descriptors a batch holds (90 - 64) / 2 = 13 files, so the 300 entries need many
    // batches and the taken name falls in the middle of them. The second case uses the limit that
    // the test itself runs under, where a batch is larger, up to 512 files.
    const char* limit;  // the shell's ulimit -n; empty: the test's own
  } cases[] = {{"a limit of 90 open files", "90"}, {"the test's own limit", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    testsupport::WriteFile(dir / "x.qpk", testsupport::EncodeArchive(entries));
    std::filesystem::create_directory(dir / "out");
    testsupport::WriteFile(dir / "out/f150.txt", std::string("mine"));
    const std::string limit = *c.limit != '\0' ? std::string("ulimit -n ") + c.limit + " && " : "";
    testsupport::RunOptions options;
    options.directory = dir.path();
    // The limit is set inside the shell, so it reaches qpk without touching the test program. The
    // first word after the script becomes $0, here the path of qpk, and exec puts qpk in the
    // shell's place, so that the exit code read below is its own.
    const RunResult run = testsupport::Run(
        "/bin/sh", {"-c", limit + "exec \"$0\" extract x.qpk -C out", QPK_BINARY}, options);
    EXPECT_EQ(run.exitCode, 73);
    EXPECT_EQ(run.out, "out/f150.txt exists; --force replaces it\n");
    EXPECT_EQ(Text(testsupport::ReadFile(dir / "out/f150.txt")), "mine");
    std::set<std::string> names;
    for (const ArchiveEntry& entry : entries) {
      names.insert(entry.name);
      // The taken name belongs to the set of names that must be there but is left out of the
      // comparison with the entry, since it holds the user's text. Comparing inside EXPECT_TRUE
      // makes a failure print the file's name and not all its bytes.
      if (entry.name == "f150.txt") continue;
      EXPECT_TRUE(testsupport::ReadFile(dir / ("out/" + entry.name)) == entry.data) << entry.name;
    }
    std::set<std::string> left;
    for (const auto& file : std::filesystem::directory_iterator(dir / "out")) {
      left.insert(file.path().filename().string());
    }
    // The two sets have to be equal in both directions: a missing file fails here, and so does a
    // half-made one left under a name of its own.
    EXPECT_EQ(left, names);
  }
}

TEST(QpkExtract, RefusesNamesThatWouldLeaveTheDirectoryOrHoldControlBytes) {
  struct Case {
    std::string name;
    std::string why;
  };
  const std::vector<Case> cases = {
      {"..", "its name is a directory's"},
      {".", "its name is a directory's"},
      {"../evil", "its name holds a '/'"},
      {"/etc/passwd", "its name holds a '/'"},
      {"bell\x07.txt", "its name holds a control byte"},
      {"", "it has no name"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    // The archive lies one folder down, and the TempDir around it is part of the test: a name such
    // as ../evil would land there if it were used, and the listing of the outer folder below,
    // which may show nothing but in, would tell.
    std::filesystem::create_directory(dir / "in");
    testsupport::WriteFile(dir / "in/x.qpk", testsupport::EncodeArchive(
                                                 {{c.name, Data("bad")}, {"ok", Data("good")}}));
    const RunResult result = Qpk({"extract", "x.qpk"}, dir / "in");
    EXPECT_EQ(result.exitCode, 65) << c.why;
    std::string shown = c.name;
    // The expected line shows bytes below 32 as question marks, as qpk does, so that a stored name
    // cannot send a control byte to the terminal: bell, byte 7 and .txt become bell?.txt. The
    // names without such bytes pass through unchanged.
    for (char& ch : shown) ch = (static_cast<unsigned char>(ch) < 32) ? '?' : ch;
    EXPECT_EQ(result.out, "Refusing entry 1 \"" + shown + "\": " + c.why + "\n");
    // A refused name sets the exit code to 65 but does not stop the command: the entry ok behind
    // it is still taken out.
    EXPECT_EQ(Text(testsupport::ReadFile(dir / "in/ok")), "good");
    EXPECT_EQ(testsupport::Run("/bin/ls", {"-A", dir.path()}).out, "in\n");
    EXPECT_EQ(testsupport::Run("/bin/ls", {"-A", dir / "in"}).out, "ok\nx.qpk\n");
  }
}

TEST(QpkExtract, TakesOutTheEntriesBeforeTheDamageAndSaysWhatIsDamaged) {
  TempDir dir;
  const Damage damage = Damages()[2];
  testsupport::WriteFile(dir / "d.qpk",
                         Join(testsupport::EncodeArchive({{"ok", Data("kept")}}), damage.tail));
  // The entry before the damage is whole and is written, but the exit code is that of a damaged
  // archive, so a caller cannot take the folder for everything the archive once held.
  const RunResult result = Qpk({"extract", "d.qpk"}, dir.path());
  EXPECT_EQ(result.exitCode, 65);
  // After an entry of 4 bytes, the damage lies at offset 36.
  std::string line = damage.line;
  line.replace(line.find("offset 32"), 9, "offset 36");
  EXPECT_EQ(result.out, "d.qpk is damaged: " + line + "\n");
  EXPECT_EQ(Text(testsupport::ReadFile(dir / "ok")), "kept");
}

// A picture of three pixels: the key colour 5 at both ends, colour 7 between.
testsupport::Qim ThreePixels(uint8_t transparent) {
  testsupport::Qim qim;
  qim.width = 3;
  qim.height = 1;
  qim.transparent = transparent;
  // The palette has 8 colours and not 256, enough to hold the colour numbers 5 and 7 that the
  // pixels use. Its components are in the DAC's range of 0 to 63: colour 5 is (63, 0, 32) and
  // colour 7 is (1, 2, 62), the rest black.
  qim.palette.assign(8 * 3, 0);
  qim.palette[5 * 3 + 0] = 63;
  qim.palette[5 * 3 + 2] = 32;
  qim.palette[7 * 3 + 0] = 1;
  qim.palette[7 * 3 + 1] = 2;
  qim.palette[7 * 3 + 2] = 62;
  qim.pixels = {5, 7, 5};
  return qim;
}

TEST(QpkPng, ShowsThePaletteThroughTheDacAndTheKeyColourAsTransparent) {
  TempDir dir;
  testsupport::WriteFile(dir / "x.qpk",
                         testsupport::EncodeArchive({{"solid.qim", EncodeQim(ThreePixels(0))},
                                                     {"keyed.qim", EncodeQim(ThreePixels(1))}}));
  struct Case {
    std::string entry;
    std::vector<uint8_t> rgba;
  };
  // 6-bit components widened as the screen shows them: 63 to 255, 32 to 130, 1 to 4, 62 to 251.
  const std::vector<Case> cases = {
      {"solid.qim", {255, 0, 130, 255, 4, 8, 251, 255, 255, 0, 130, 255}},
      {"keyed.qim", {255, 0, 130, 0, 4, 8, 251, 255, 255, 0, 130, 0}},
  };
  for (const Case& c : cases) {
    const std::string out = dir / (c.entry + ".png");
    const RunResult result = Qpk({"png", dir / "x.qpk", c.entry, out});
    ASSERT_EQ(result.exitCode, 0) << result.out;
    testsupport::RgbaPicture picture;
    ASSERT_TRUE(testsupport::ReadPngRgba(out, picture));
    EXPECT_EQ(picture.width, 3);
    EXPECT_EQ(picture.height, 1);
    EXPECT_EQ(picture.rgba, c.rgba) << c.entry;
  }
}

TEST(QpkPng, RefusesADamagedPictureAMissingEntryAndAnExistingFile) {
  TempDir dir;
  Bytes cut = EncodeQim(ThreePixels(0));
  // One byte less leaves 2 of the 3 pixels, so the entry is 16 + 24 + 2 = 42 bytes long where its
  // header announces 43. The 24 palette bytes in the message are the 8 colours of ThreePixels
  // times 3.
  cut.pop_back();
  testsupport::WriteFile(
      dir / "x.qpk",
      testsupport::EncodeArchive({{"cut.qim", cut}, {"good.qim", EncodeQim(ThreePixels(0))}}));
  testsupport::WriteFile(dir / "mine.png", std::string("mine"));
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string out;
  };
  const std::vector<Case> cases = {
      {{"png", "x.qpk", "cut.qim", "a.png"},
       65,
       "Damaged picture cut.qim: the entry ends before the 24 palette bytes and 3 pixels its "
       "header announces\n"},
      {{"png", "x.qpk", "none.qim", "a.png"}, 66, "There is no entry \"none.qim\" in x.qpk\n"},
      {{"png", "x.qpk", "good.qim", "mine.png"}, 73, "mine.png exists; --force replaces it\n"},
  };
  for (const Case& c : cases) {
    const RunResult result = Qpk(c.args, dir.path());
    EXPECT_EQ(result.exitCode, c.exitCode) << c.out;
    EXPECT_EQ(result.out, c.out);
  }
  // A refused picture leaves no file behind, not even an empty one, and the user's mine.png is not
  // opened for writing.
  EXPECT_FALSE(testsupport::FileExists(dir / "a.png"));
  EXPECT_EQ(Text(testsupport::ReadFile(dir / "mine.png")), "mine");
}

TEST(QpkSheet, DrawsEveryPictureTwiceItsSizeWithItsNameUnderIt) {
  TempDir dir;
  testsupport::WriteFile(dir / "x.qpk",
                         testsupport::EncodeArchive({{"keyed.qim", EncodeQim(ThreePixels(1))},
                                                     {"notes.txt", Data("not a picture")}}));
  const RunResult result = Qpk({"sheet", "x.qpk", "sheet.png"}, dir.path());
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out.rfind("Leaving out \"notes.txt\": ", 0), 0u) << result.out;
  testsupport::RgbPicture sheet;
  ASSERT_TRUE(testsupport::ReadPng(dir / "sheet.png", sheet));
  // The picture's cell starts 8 pixels in; its middle pixel covers columns 10 and 11 of rows 8
  // and 9, the key colour beside it lets the sheet's own colour show.
  const uint32_t background = sheet.At(0, 0);
  // The picture is 3 x 1 pixels and is drawn at 6 x 2 from (8, 8): columns 8 and 9 for the first
  // pixel, 10 and 11 for the middle one, 12 and 13 for the last. The middle one is colour 7, which
  // widens to 4, 8 and 251, or 04 08 FB.
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{10, 8}, {11, 8}, {10, 9}, {11, 9}}) {
    EXPECT_EQ(sheet.At(x, y), 0x0408FBu) << x << "," << y;
  }
  EXPECT_EQ(sheet.At(8, 8), background);
  EXPECT_EQ(sheet.At(13, 9), background);
  // The label "keyed.qim" takes 9 characters of 8 pixels under the picture: some of its pixels
  // are lit, none right of it.
  int lit = 0;
  for (int y = 12; y < 20; ++y) {
    for (int x = 8; x < 8 + 9 * 8; ++x) lit += sheet.At(x, y) != background;
  }
  // Counts lit pixels instead of comparing letter shapes, so the font can change without breaking
  // the test. The label is wider than the picture and so decides the width of the sheet: 8 pixels
  // of margin, 72 of text and 8 of margin again.
  EXPECT_GT(lit, 40);
  EXPECT_EQ(sheet.width, 8 + 9 * 8 + 8);
}

// A show that cartoon plays through, and the same show with one fault in it.
struct Fault {
  const char* what;
  // What is changed in the fixture's standard show, so each fault stands alone in an archive that
  // is otherwise sound.
  testsupport::ShowOptions options;
  std::string line;
};

// Each fault is pushed with the standard options, and the one thing that is wrong is then set
// through faults.back(). That change has to come before the next push, or it would end up in
// another fault.
std::vector<Fault> Faults() {
  std::vector<Fault> faults;
  faults.push_back({"a missing frame", {}, "Missing \"fsrun_3.qim\": frame 3 of the figure fsrun"});
  faults.back().options.omit = {"fsrun_3.qim"};
  faults.push_back({"a missing message", {}, "Missing \"hny.qim\": the picture hnyPic"});
  faults.back().options.omit = {"hny.qim"};
  faults.push_back(
      {"a small fade target",
       {},
       "Palettes of different sizes: the fade-in scene fades the palette of back2.qim (256 "
       "colours) toward that of shp.qim (16 colours)"});
  faults.back().options.shpPalette = std::vector<uint8_t>(16 * 3, 30);
  faults.push_back({"a component above 63 in a fade target",
                    {},
                    "Damaged picture shics.qim: colour 255 has a component of 64, above the DAC's "
                    "63 (the closing scene fades toward it and would never end)"});
  // The last component of the palette is the blue of colour 255, hence the colour in the message.
  // At 64 it is one above the most that the DAC can hold, so it is the smallest value that has to
  // be refused.
  faults.back().options.shicsPalette.back() = 64;
  faults.push_back({"a back buffer too small",
                    {},
                    "Damaged picture back2.qim: 320 x 199 pixels cannot fill the 320 x 200 screen "
                    "(the back buffer)"});
  faults.back().options.replace["back2.qim"] = testsupport::SolidQim(320, 199, 1);
  testsupport::Qim cut = testsupport::SolidQim(4, 4, 9, 1);
  // Width and height stay 4 x 4, so the header still announces 16 pixels while 15 follow: the
  // smallest possible cut.
  cut.pixels.resize(15);
  faults.push_back({"a frame shorter than its header announces",
                    {},
                    "Damaged picture smk_2.qim: the entry ends before the 768 palette bytes and "
                    "16 pixels its header announces"});
  faults.back().options.replace["smk_2.qim"] = cut;
  return faults;
}

TEST(QpkCheck, PassesAWholeShowThatCartoonPlaysThrough) {
  // Also with palettes above six bits where no fade goes toward them, and pictures of no pixels.
  std::vector<std::pair<const char*, testsupport::ShowOptions>> shows(3);
  shows[0].first = "the standard show";
  shows[1].first = "a back2.qim and a hny.qim of components above 63";
  // 126 does not fit the DAC's 6 bits, which keep 126 - 64 = 62 of it. That is allowed in
  // back2.qim because no fade goes toward its palette; the same excess in a palette that is faded
  // to is one of the faults above.
  shows[1].second.back2Palette = testsupport::UniformPalette(62 + 64);
  shows[1].second.replace["hny.qim"] = testsupport::SolidQim(6, 5, 1);
  shows[1].second.replace["hny.qim"].palette.assign(768, 200);
  shows[2].first = "a message picture of no pixels";
  shows[2].second.replace["if.qim"] = testsupport::SolidQim(0, 0, 1);
  for (const auto& [what, options] : shows) {
    TempDir dir;
    testsupport::WriteFile(dir / "data.qpk", testsupport::ShowArchive(options));
    const RunResult result = Qpk({"check", "data.qpk"}, dir.path());
    EXPECT_EQ(result.exitCode, 0) << what;
    EXPECT_EQ(result.out, "data.qpk: cartoon plays it through\n") << what;
    // The verdict of check is held against the player itself: what check passes has to play to its
    // end, here and for each of the three shows.
    EXPECT_EQ(Cartoon(dir).exitCode, 0) << what;
  }
}

TEST(QpkCheck, NamesEachFaultThatStopsTheShowAndCartoonStopsOnIt) {
  for (const Fault& fault : Faults()) {
    TempDir dir;
    testsupport::WriteFile(dir / "data.qpk", testsupport::ShowArchive(fault.options));
    const RunResult result = Qpk({"check", "data.qpk"}, dir.path());
    EXPECT_EQ(result.exitCode, 65) << fault.what;
    // The whole output is compared, so one fault has to give one line: neither a second complaint
    // that follows from the first nor the line that says the show plays through.
    EXPECT_EQ(result.out, fault.line + "\n") << fault.what;
    const RunResult played = Cartoon(dir);
    EXPECT_NE(played.exitCode, 0) << fault.what << ": " << played.out;
  }
}

TEST(QpkCheck, NamesEveryMissingEntryNotJustTheFirst) {
  TempDir dir;
  testsupport::ShowOptions options;
  // The three entries are missing at the same time, and the lines below come neither in the order
  // given here nor by the alphabet: rdsl_4.qim, flake.qim, back1.qim. The expected text fixes that
  // order as well as the words, so a change in the order in which check goes through the show's
  // pictures shows up here.
  options.omit = {"rdsl_4.qim", "back1.qim", "flake.qim"};
  testsupport::WriteFile(dir / "data.qpk", testsupport::ShowArchive(options));
  const RunResult result = Qpk({"check", "data.qpk"}, dir.path());
  EXPECT_EQ(result.exitCode, 65);
  EXPECT_EQ(result.out,
            "Missing \"rdsl_4.qim\": frame 4 of the figure rdsl\n"
            "Missing \"flake.qim\": the snowflake\n"
            "Missing \"back1.qim\": the fade-in background\n");
}

TEST(QpkCheck, SaysFirstThatTheArchiveIsDamaged) {
  for (const Damage& damage : Damages()) {
    TempDir dir;
    const Bytes whole = testsupport::ShowArchive();
    testsupport::WriteFile(dir / "data.qpk", Join(whole, damage.tail));
    const RunResult result = Qpk({"check", "data.qpk"}, dir.path());
    EXPECT_EQ(result.exitCode, 65) << damage.what;
    // The damage lies after every entry the show reads, at the offset of the whole archive's end.
    std::string line = damage.line;
    line.replace(line.find("offset 32"), 9, "offset " + std::to_string(whole.size()));
    // The tail lies behind a complete show, so the damage is the one thing to tell: the player
    // finds every picture before it, and no Missing line may follow. The exit code is 65 all the
    // same.
    EXPECT_EQ(result.out, "The archive is damaged: " + line + "\n") << damage.what;
  }
}

TEST(QpkCheck, CountsTheEntriesAfterTheDamageAsMissingAsTheShowDoes) {
  TempDir dir;
  std::vector<ArchiveEntry> entries = testsupport::ShowEntries();
  // The rest is copied out before the resize below drops it from entries. The archive is then put
  // together as two entries, a header with the size -5, and a complete second archive with the
  // remaining pictures, which lie in the file but behind the point where the walk stops.
  const std::vector<ArchiveEntry> after(entries.begin() + 2, entries.end());
  entries.resize(2);  // back2.qim and back1.qim
  const Bytes archive = Join(Join(testsupport::EncodeArchive(entries), EntryHeader("bad", -5)),
                             testsupport::EncodeArchive(after));
  testsupport::WriteFile(dir / "data.qpk", archive);
  const RunResult result = Qpk({"check", "data.qpk"}, dir.path());
  EXPECT_EQ(result.exitCode, 65);
  EXPECT_EQ(result.out.rfind("The archive is damaged: the entry \"bad\" at offset ", 0), 0u)
      << result.out;
  // A picture behind the damage is reported as missing with a note that says where the search
  // ended, so a maker does not go looking for a file that was in fact packed. The two backgrounds
  // in front of the damage were found and may not be named.
  EXPECT_NE(result.out.find("\nMissing \"shp.qim\": the picture shpPic (not before the damage)\n"),
            std::string::npos)
      << result.out;
  EXPECT_EQ(result.out.find("back1.qim"), std::string::npos) << result.out;
  EXPECT_NE(Cartoon(dir).exitCode, 0);
}

// Pictures that the scene script puts where they cannot lie wholly on the screen: the banner
// stands at (96, 3) from the fade-in scene on, the smoke at (80, 145), the closing message at
// (38, 79) late in the messages scene. Each is opaque, so the whole of it is drawn.
TEST(QpkCheck, NamesEachPictureTheShowDrawsPartlyOutsideTheScreenAndCartoonStillPlaysIt) {
  struct Case {
    std::string entry;
    testsupport::Qim picture;
    std::string line;  // its start: the frame of the show depends on the fixture's fades
  };
  // Each picture is just large enough to leave the screen on one side: the banner ends at 96 + 300
  // = 396 and the message at 38 + 290 = 328, both beyond the width of 320, and the smoke ends at
  // 145 + 60 = 205, below the height of 200.
  const std::vector<Case> cases = {
      {"bar_2.qim", testsupport::SolidQim(300, 2, 7),
       "Drawn partly outside the screen: bar_2.qim (frame 2 of the figure bar), 300 x 2 pixels "
       "at (96, 3) in the fade-in scene, from frame "},
      {"smk_1.qim", testsupport::SolidQim(4, 60, 7),
       "Drawn partly outside the screen: smk_1.qim (frame 1 of the figure smk), 4 x 60 pixels at "
       "(80, 145) in the fade-in scene, from frame "},
      {"shics.qim", testsupport::SolidQim(290, 3, 7),
       "Drawn partly outside the screen: shics.qim (the picture shicsPic), 290 x 3 pixels at (38, "
       "79) in the messages scene, from frame "},
  };
  for (const Case& c : cases) {
    TempDir dir;
    testsupport::ShowOptions options;
    options.replace[c.entry] = c.picture;
    // The closing scene fades toward the palette of shics.qim, so the replacement takes over the
    // fixture's palette for it. Only the size of the picture then differs from the standard show,
    // and any line that appears is about its place.
    if (c.entry == "shics.qim") options.replace[c.entry].palette = options.shicsPalette;
    testsupport::WriteFile(dir / "data.qpk", testsupport::ShowArchive(options));
    const RunResult result = Qpk({"check", "data.qpk"}, dir.path());
    EXPECT_EQ(result.exitCode, 65) << c.entry << ": " << result.out;
    EXPECT_EQ(result.out.rfind(c.line, 0), 0u) << result.out;
    // The same picture is drawn outside the screen again and again while its scene lasts, but it
    // is told once, at its first such draw, so there is one line end in the whole output.
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 1) << result.out;
    // Off the screen is no failure of the player: it shows what falls inside.
    EXPECT_EQ(Cartoon(dir).exitCode, 0) << c.entry;
  }
}

// Frames that hold for 300 draws each keep the runner from landing, so it stands in the closing
// scene on fsrun; its last frame, too tall for the screen there, comes round only after 15 x 301
// draws, long after the key of a first run at tick 2000.
TEST(QpkCheck, WatchesTheClosingSceneUntilEveryStandingFigureHasShownAllItsFrames) {
  TempDir dir;
  testsupport::ShowOptions options;
  // Frames 1 to 15 are 5 pixels tall and end at 144 + 5 = 149, well inside the screen; frame 16 is
  // 100 tall and would end at 244, below the 200 rows. A check that stopped watching before frame
  // 16 came round would find nothing wrong.
  for (int n = 1; n <= 16; ++n) {
    options.replace["fsrun_" + std::to_string(n) + ".qim"] =
        testsupport::SolidQim(6, n == 16 ? 100 : 5, 7, 1, 300);
  }
  testsupport::WriteFile(dir / "data.qpk", testsupport::ShowArchive(options));
  const RunResult result = Qpk({"check", "data.qpk"}, dir.path());
  EXPECT_EQ(result.exitCode, 65);
  // The frame is compared as an exact number, counted in ticks from the show's first one. A change
  // to the length of a scene or to how the waits are counted moves it, and the number here has to
  // move with it.
  EXPECT_EQ(result.out,
            "Drawn partly outside the screen: fsrun_16.qim (frame 16 of the figure fsrun), 6 x 100 "
            "pixels at (151, 144) in the closing scene, from frame 4493 of the show\n");
}

// The player keeps 255 characters of an archive's name: a longer path would be played cut.
TEST(QpkCheck, RefusesToPlayThroughAnArchiveWhosePathThePlayerWouldCut) {
  TempDir dir;
  // The two folder names alone make 200 + 1 + 60 = 261 characters, so the path is above 255
  // wherever the TempDir lies. It takes two folders because common file systems hold a single name
  // to 255 bytes.
  const std::string folder = dir / std::string(200, 'a') + "/" + std::string(60, 'b');
  std::filesystem::create_directories(folder);
  const std::string path = folder + "/data.qpk";
  testsupport::WriteFile(path, testsupport::ShowArchive());
  const RunResult result = Qpk({"check", path});
  // The show inside is whole, so the refusal is the one line of output. It ends with 64 because
  // the path given is at fault and not the archive; playing a shortened path could open another
  // file or none.
  EXPECT_EQ(result.exitCode, 64);
  EXPECT_EQ(result.out, "The path of " + path +
                            " is longer than the 255 characters the player takes: where the show "
                            "draws its pictures is not checked\n");
}

TEST(QpkOnTheShowsOwnArchive, ListsItsEntriesAndPassesItsCheck) {
  const RunResult list = Qpk({"list", SHOW_ARCHIVE});
  EXPECT_EQ(list.exitCode, 0);
  // The leading line end in the search makes sure that 142 is the whole number and not the end of
  // a longer one. One line for each entry and one for the summary make the 143 lines counted
  // below.
  EXPECT_NE(list.out.find("\n142 entries; header: count 142, total "), std::string::npos);
  int lines = 0;
  for (const char c : list.out) lines += c == '\n';
  EXPECT_EQ(lines, 143);
  EXPECT_EQ(list.out.find("unreachable"), std::string::npos);

  const RunResult check = Qpk({"check", SHOW_ARCHIVE});
  EXPECT_EQ(check.exitCode, 0) << check.out;
}

// The show's own archive with every figure frame made a single key-colour pixel, which draws
// nothing: the opening scene then shows back2.qim alone (its snow falls unseen).
TEST(QpkOnTheShowsOwnArchive, DrawsThePictureAsTheCartoonShowsItAloneOnTheScreen) {
  TempDir dir;
  const testsupport::ParsedArchive show =
      testsupport::ParseArchive(testsupport::ReadFile(SHOW_ARCHIVE));
  ASSERT_TRUE(show.wellFormed);
  std::vector<ArchiveEntry> entries;
  for (const auto& entry : show.entries) {
    // The figure frames have an underscore between name and number, as in tsbr_1.qim, and the
    // single pictures such as back2.qim have none, so the underscore tells them apart. Each frame
    // becomes one pixel of colour 0 with transparency 1: its first pixel is the key colour, so
    // nothing of it is drawn.
    const bool frame = entry.name.find('_') != std::string::npos;
    entries.push_back(
        {entry.name, frame ? EncodeQim(testsupport::SolidQim(1, 1, 0, 1)) : entry.data});
  }
  testsupport::WriteFile(dir / "data.qpk", testsupport::EncodeArchive(entries));
  ASSERT_EQ(Cartoon(dir, dir / "show.gif").exitCode, 0);
  ASSERT_EQ(Qpk({"png", "data.qpk", "back2.qim", "back2.png"}, dir.path()).exitCode, 0);

  testsupport::RgbPicture png;
  ASSERT_TRUE(testsupport::ReadPng(dir / "back2.png", png));
  testsupport::DecodedGif gif;
  std::string error;
  ASSERT_TRUE(testsupport::ReadGif(dir / "show.gif", gif, error)) << error;
  // Three seconds into the show: the opening scene, before its fade begins at frame 127.
  int elapsed = 0;
  const testsupport::GifFrame* opening = nullptr;
  // A GIF gives its delays in hundredths of a second, so 300 is three seconds. The loop keeps the
  // last frame that starts no later than that, which is the one on the screen at that moment. The
  // pointer stays good because gif is not changed afterwards.
  for (const auto& frame : gif.frames) {
    if (elapsed > 300) break;
    opening = &frame;
    elapsed += frame.delay;
  }
  ASSERT_NE(opening, nullptr);
  EXPECT_EQ(png.width, 320);
  EXPECT_EQ(png.height, 200);
  // The picture reaches the two files by different ways, once through png and once through the
  // player's screen and its recorder, so equal pixels show that both widen the palette alike.
  EXPECT_TRUE(opening->screen.rgb == png.rgb);
}

}  // namespace

namespace {

// ------------------------------------------------------------------------------------------------
// qpk kit

RunResult Tool(const char* binary, const std::vector<std::string>& args, const std::string& dir) {
  // Like ArcMake above, with the program as an argument, so that one helper runs both IMGCONV and
  // ArcMake inside a kit's folder, where the files named in their lists lie.
  testsupport::RunOptions options;
  options.directory = dir;
  return testsupport::Run(binary, args, options);
}

std::string ReadText(const std::string& path) {
  return Text(testsupport::ReadFile(path));
}

// A picture of six colours of a 256-colour palette, its first pixel 9.
testsupport::Qim SixPixels(uint8_t transparent, uint16_t delay) {
  testsupport::Qim qim = testsupport::SolidQim(3, 2, 9, transparent, delay);
  // Colour 9 stands at the first and the fourth pixel, so in a transparent picture two pixels have
  // to be see-through, not just the first. The values 200 and 255 lie in the upper half of a byte
  // and would come out wrong if an index were read as a signed number.
  qim.pixels = {9, 200, 17, 9, 63, 255};
  return qim;
}

// The line of the kit's list that names the entry, its fields split at blanks.
std::vector<std::string> ListLine(const std::string& list, const std::string& name) {
  // Returns the fields of the first line whose first field is name, or no fields at all when there
  // is none, which then fails the comparison in the test. Splitting at blanks is enough for the
  // names used here; a field in quotation marks with a blank inside would fall into two.
  std::istringstream lines(list);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::vector<std::string> fields;
    for (std::string word; words >> word;) fields.push_back(word);
    if (!fields.empty() && fields[0] == name) return fields;
  }
  return {};
}

TEST(QpkKit, WritesEachPictureAsAnIndexedPngInItsOwnPaletteAndListsItsWaitAndTransparency) {
  TempDir dir;
  testsupport::WriteFile(dir / "x.qpk",
                         testsupport::EncodeArchive({{"keyed.qim", EncodeQim(SixPixels(1, 7))},
                                                     {"plain.qim", EncodeQim(SixPixels(0, 0))},
                                                     {"notes.txt", Data("not a picture")}}));
  const RunResult result = Qpk({"kit", "x.qpk", "kit"}, dir.path());
  ASSERT_EQ(result.exitCode, 0) << result.out;
  EXPECT_EQ(result.out, "Wrote the kit of x.qpk into kit: 3 entries, 2 of them pictures\n");
  const std::vector<uint8_t> palette = testsupport::GreyPalette();
  for (const auto& [file, transparent] :
       std::vector<std::pair<std::string, bool>>{{"keyed.png", true}, {"plain.png", false}}) {
    testsupport::RgbaPicture picture;
    ASSERT_TRUE(testsupport::ReadPngRgba(dir / ("kit/" + file), picture)) << file;
    ASSERT_EQ(picture.width, 3);
    ASSERT_EQ(picture.height, 2);
    const std::vector<uint8_t> pixels = SixPixels(0, 0).pixels;
    // Compares each pixel with the grey palette's 6-bit components after widening, so the PNG has
    // to carry the right colours and not just the right indices. Of the alpha values, the two
    // pixels of colour 9 are 0 in keyed.png and 255 in plain.png; the others are 255 in both.
    for (size_t p = 0; p < pixels.size(); ++p) {
      for (size_t c = 0; c < 3; ++c) {
        const uint8_t v = palette[pixels[p] * 3 + c];
        EXPECT_EQ(picture.rgba[p * 4 + c], (v << 2) | (v >> 4)) << file << " pixel " << p;
      }
      EXPECT_EQ(picture.rgba[p * 4 + 3], transparent && pixels[p] == 9 ? 0 : 255) << file;
    }
  }
  const std::string list = ReadText(dir / "kit/entries.lst");
  EXPECT_EQ(ListLine(list, "keyed.qim"),
            (std::vector<std::string>{"keyed.qim", "keyed.png", "7", "1"}));
  EXPECT_EQ(ListLine(list, "plain.qim"),
            (std::vector<std::string>{"plain.qim", "plain.png", "0", "0"}));
  // An entry that is no picture has two fields, its name and its file, with neither wait nor
  // transparency, and the file holds the entry's bytes as they were.
  EXPECT_EQ(ListLine(list, "notes.txt"), (std::vector<std::string>{"notes.txt", "notes.txt"}));
  EXPECT_EQ(ReadText(dir / "kit/notes.txt"), "not a picture");
  // Entries in the archive's order.
  EXPECT_LT(list.find("keyed.qim"), list.find("plain.qim"));
  EXPECT_LT(list.find("plain.qim"), list.find("notes.txt"));
  // Not the show: its page says why, from the player's own check.
  EXPECT_NE(ReadText(dir / "kit/CAST.md").find("Missing \"back2.qim\": the back buffer"),
            std::string::npos);
}

TEST(QpkKit, KeepsWhatTheClassicToolsCannotMakeAgainAsItIsAndNamesEachInOneLine) {
  TempDir dir;
  testsupport::Qim sixteen = SixPixels(0, 0);
  // The colour numbers in the pixels below stay under 16, so the picture is sound for the engine
  // and the size of its palette is the one reason to keep it as it is.
  sixteen.palette.resize(16 * 3);
  sixteen.pixels = {9, 1, 2, 9, 3, 4};
  Bytes otherKey = EncodeQim(SixPixels(1, 0));
  otherKey[11] = 200;  // the header's key colour, not the first pixel's
  testsupport::Qim hot = SixPixels(0, 0);
  // One component out of 768, the blue of colour 1, is 64. Nothing else sets the picture apart, so
  // this shows that the whole palette is looked at.
  hot.palette[5] = 64;
  Bytes longer = EncodeQim(SixPixels(0, 0));
  longer.push_back(0);
  const std::vector<ArchiveEntry> entries = {
      {"plain.qim", EncodeQim(SixPixels(0, 3))},
      {"sixteen.qim", EncodeQim(sixteen)},
      {"otherkey.qim", otherKey},
      {"hot.qim", EncodeQim(hot)},
      {"longer.qim", longer},
      {"plain.qim", Data("shadowed")},
      {"a/b.qim", EncodeQim(SixPixels(0, 0))},
      {"empty.qim", Data("")},
  };
  testsupport::WriteFile(dir / "x.qpk", testsupport::EncodeArchive(entries));
  const RunResult result = Qpk({"kit", "x.qpk", "kit", "--pcx"}, dir.path());
  ASSERT_EQ(result.exitCode, 0) << result.out;
  // The counts at the end add up from the eight entries: the shadowed plain.qim is left out, which
  // leaves 7. Of these, plain.qim and a/b.qim become pictures and four are kept as they are. The
  // empty entry is in neither number and gets no line of its own, since it is no QIM that had to
  // be kept.
  EXPECT_EQ(
      result.out,
      "Kept as it is: \"sixteen.qim\", since it has 16 colours, where IMGCONV writes 256; qpk "
      "build and ArcMake pack it again byte for byte\n"
      "Kept as it is: \"otherkey.qim\", since its header's key colour is 200, not its first "
      "pixel's 9; qpk build and ArcMake pack it again byte for byte\n"
      "Kept as it is: \"hot.qim\", since its palette has components above 63; qpk build and "
      "ArcMake pack it again byte for byte\n"
      "Kept as it is: \"longer.qim\", since it holds 1 bytes after its pixels; qpk build and "
      "ArcMake pack it again byte for byte\n"
      "Left out: entry 6 \"plain.qim\", which no reader finds: entry 1 has the same name\n"
      "ArcMake cannot make \"a/b.qim\" again: its name holds a '/'; qpk build does\n"
      "Wrote the kit of x.qpk into kit: 7 entries, 2 of them pictures, 4 kept as they are\n");
  EXPECT_TRUE(testsupport::ReadFile(dir / "kit/sixteen.qim") == EncodeQim(sixteen));
  EXPECT_TRUE(testsupport::ReadFile(dir / "kit/otherkey.qim") == otherKey);
  // A slash cannot be part of a file's name, so the kit puts an underscore in its place; the list
  // still holds the entry's true name.
  EXPECT_TRUE(testsupport::FileExists(dir / "kit/a_b.png"));

  // IMGCONV and ArcMake make every entry again that they can, in the archive's order.
  const std::string kit = dir / "kit";
  ASSERT_EQ(Tool(IMGCONV_BINARY, {"L", "imgconv.lst"}, kit).exitCode, 0);
  ASSERT_EQ(Tool(ARCMAKE_BINARY, {"L", "new.qpk", "arcmake.lst"}, kit).exitCode, 0);
  // The first five entries and the last one: the shadowed entry and the one with a slash in its
  // name are what the classic tools cannot give back. The comparison covers the whole file, so the
  // order and the header's count and total have to match too.
  std::vector<ArchiveEntry> expected(entries.begin(), entries.begin() + 5);
  expected.push_back(entries.back());
  EXPECT_TRUE(testsupport::ReadFile(kit + "/new.qpk") == testsupport::EncodeArchive(expected));
}

TEST(QpkKit, RoundTripsTheShowThroughImgconvAndArcMakeByteForByte) {
  TempDir dir;
  const RunResult result = Qpk({"kit", SHOW_ARCHIVE, "kit", "--pcx"}, dir.path());
  ASSERT_EQ(result.exitCode, 0) << result.out;
  const std::string kit = dir / "kit";
  ASSERT_EQ(Tool(IMGCONV_BINARY, {"L", "imgconv.lst"}, kit).exitCode, 0);
  ASSERT_EQ(Tool(ARCMAKE_BINARY, {"L", "data.qpk", "arcmake.lst"}, kit).exitCode, 0);
  // Every picture went out as a PCX file and came back through IMGCONV, and ArcMake packed the
  // result. Equal bytes show that no wait, transparency, palette or pixel was lost on the way, nor
  // the order of the entries.
  EXPECT_TRUE(testsupport::ReadFile(kit + "/data.qpk") == testsupport::ReadFile(SHOW_ARCHIVE));
  // The palette every picture shares, as a GIMP palette of 256 colours.
  const std::string gpl = ReadText(kit + "/show.gpl");
  EXPECT_EQ(gpl.rfind("GIMP Palette\n", 0), 0u);
  EXPECT_NE(gpl.find("\tIndex 255\n"), std::string::npos);
  EXPECT_NE(ReadText(kit + "/entries.lst").find("\npalette show.gpl\n"), std::string::npos);
}

TEST(QpkKit, RefusesAFolderThatHoldsAnythingUnlessForcedAndMakesOneThatIsMissing) {
  TempDir dir;
  testsupport::WriteFile(dir / "x.qpk", testsupport::EncodeArchive({{"a.txt", Data("new")}}));
  std::filesystem::create_directories(dir / "full");
  testsupport::WriteFile(dir / "full/a.txt", std::string("mine"));
  const RunResult refused = Qpk({"kit", "x.qpk", "full"}, dir.path());
  // The refusal comes before anything is written: the folder holds an a.txt of the user's, which
  // the kit would have replaced, and it still reads "mine". With --force the same command goes
  // ahead and replaces it.
  EXPECT_EQ(refused.exitCode, 73);
  EXPECT_EQ(refused.out, "full is not empty; --force writes the kit into it\n");
  EXPECT_EQ(ReadText(dir / "full/a.txt"), "mine");
  EXPECT_EQ(Qpk({"kit", "x.qpk", "full", "--force"}, dir.path()).exitCode, 0);
  EXPECT_EQ(ReadText(dir / "full/a.txt"), "new");
  // Three folders that do not exist are made at once, the outer ones as well as the kit's own.
  EXPECT_EQ(Qpk({"kit", "x.qpk", "deep/er/kit"}, dir.path()).exitCode, 0);
  EXPECT_EQ(ReadText(dir / "deep/er/kit/a.txt"), "new");
}

// What the player does with each figure, as the show's script says it: CAST.md, made from the
// player's own tables and its run, must say the same.
TEST(QpkKit, TellsInItsCastPageWhatThePlayerDoesWithEachFigure) {
  TempDir dir;
  ASSERT_EQ(Qpk({"kit", SHOW_ARCHIVE, "kit"}, dir.path()).exitCode, 0);
  const std::string page = ReadText(dir / "kit/CAST.md");
  struct Fact {
    std::string entries;
    std::vector<std::string> said;
  };
  const std::vector<Fact> facts = {
      {"`back2.qim`", {"filling the 320 x 200 screen", "opening (plain, in back2.qim's"}},
      {"`fsst_1.qim` to `fsst_5.qim`", {"2; frame 1: 90 (set by the show)", "opening (mirrored"}},
      {"`fsrun_1.qim` to `fsrun_16.qim`", {"each frame's own", "flight (plain and mirrored"}},
      {"`rdfly_1.qim` to `rdfly_16.qim`", {"each frame's own", "flight (plain and mirrored"}},
      {"`tsst_1.qim` to `tsst_19.qim`", {"loops from frame 15", "1 (set by the show)"}},
      {"`tsbr_1.qim` to `tsbr_6.qim`", {"2 (set by the show)", "closing (plain, in shics.qim's)"}},
      {"`ppsl_1.qim` to `ppsl_6.qim`", {"loops from frame 5", "3; frames 5 and 6: 18"}},
      {"`pppar_1.qim` to `pppar_12.qim`",
       {"rests on its last frame", "flight (plain, in shp.qim's)"}},
      {"`cgr_1.qim` to `cgr_9.qim`", {"rests on its last frame", "45 (set by the show)"}},
      {"`shics.qim`", {"messages (plain, in shp.qim's)"}},
  };
  for (const Fact& fact : facts) {
    // Looking for the line end and the bar before the entry's name finds the start of a table row
    // and not a mention of the entry elsewhere on the page. The row is then cut out up to its own
    // line end, so that a fact from a neighbouring row cannot satisfy the search.
    const size_t row = page.find("\n| " + fact.entries + " |");
    ASSERT_NE(row, std::string::npos) << fact.entries;
    const std::string line = page.substr(row + 1, page.find('\n', row + 1) - row - 1);
    for (const std::string& said : fact.said) {
      EXPECT_NE(line.find(said), std::string::npos) << fact.entries << ": " << said << "\n" << line;
    }
  }
  // Goes through all the fixture's figures, while the facts above cover some of them in detail.
  // The prefix ends in the underscore, so fsrun_ with 16 frames gives the row for fsrun_1.qim to
  // fsrun_16.qim.
  for (const testsupport::ShowFigure& figure : testsupport::ShowFigures()) {
    EXPECT_NE(page.find("| `" + figure.prefix + "1.qim` to `" + figure.prefix +
                        std::to_string(figure.frames) + ".qim` |"),
              std::string::npos)
        << figure.prefix;
  }
}

}  // namespace

namespace {

// ------------------------------------------------------------------------------------------------
// qpk build

TEST(QpkBuild, MakesTheShowAgainByteForByteFromItsKit) {
  TempDir dir;
  ASSERT_EQ(Qpk({"kit", SHOW_ARCHIVE, "kit"}, dir.path()).exitCode, 0);
  const RunResult result = Qpk({"build", "kit", "data.qpk"}, dir.path());
  ASSERT_EQ(result.exitCode, 0) << result.out;
  EXPECT_EQ(result.out.rfind("Built data.qpk: 142 entries, ", 0), 0u) << result.out;
  EXPECT_TRUE(testsupport::ReadFile(dir / "data.qpk") == testsupport::ReadFile(SHOW_ARCHIVE));
  // The same from the kit's PCX pictures, read by IMGCONV's own reader.
  TempDir pcx;
  ASSERT_EQ(Qpk({"kit", SHOW_ARCHIVE, "kit", "--pcx"}, pcx.path()).exitCode, 0);
  std::string list = ReadText(pcx / "kit/entries.lst");
  // The blank after the ending makes this match the file field of a picture's line, where the wait
  // follows. The new text has the same length, so at stays a good position, and since the replaced
  // text no longer matches, the next search moves on and the loop ends.
  for (size_t at = list.find(".png "); at != std::string::npos; at = list.find(".png ", at)) {
    list.replace(at, 5, ".pcx ");
  }
  testsupport::WriteFile(pcx / "kit/entries.lst", list);
  ASSERT_EQ(Qpk({"build", "kit", "data.qpk"}, pcx.path()).exitCode, 0);
  EXPECT_TRUE(testsupport::ReadFile(pcx / "data.qpk") == testsupport::ReadFile(SHOW_ARCHIVE));
}

TEST(QpkBuild, MakesArchivesThatCartoonPlaysAgainByteForByte) {
  testsupport::ShowOptions longWaits;
  for (int n = 1; n <= 16; ++n) {
    // The waits run from 301 to 316, more than one byte can hold, so losing the upper byte of the
    // field would change the archive that is built again.
    longWaits.replace["fsrun_" + std::to_string(n) + ".qim"] =
        testsupport::SolidQim(6, 5, 7, 1, static_cast<uint16_t>(300 + n));
  }
  const std::vector<std::pair<const char*, Bytes>> archives = {
      {"the test show", testsupport::ShowArchive()},
      {"the test show with long waits", testsupport::ShowArchive(longWaits)},
  };
  for (const auto& [what, bytes] : archives) {
    TempDir dir;
    testsupport::WriteFile(dir / "data.qpk", bytes);
    ASSERT_EQ(Qpk({"kit", "data.qpk", "kit"}, dir.path()).exitCode, 0) << what;
    ASSERT_EQ(Qpk({"build", "kit", "again.qpk"}, dir.path()).exitCode, 0) << what;
    EXPECT_TRUE(testsupport::ReadFile(dir / "again.qpk") == bytes) << what;
  }
}

TEST(QpkBuild, MakesEveryEntryOfAnArchiveOfOdditiesAgainAndLeavesOutTheShadowedOne) {
  TempDir dir;
  testsupport::Qim sixteen = SixPixels(0, 0);
  sixteen.palette.resize(16 * 3);
  sixteen.pixels = {9, 1, 2, 9, 3, 4};
  Bytes otherKey = EncodeQim(SixPixels(1, 0));
  otherKey[11] = 200;
  // Each entry is a case of its own: 65535 is the longest wait the field holds, the text ends in a
  // carriage return and a line feed that must not be converted, and the name with a control byte,
  // a quotation mark and a blank can stand in the list in its quoted form only.
  const std::vector<ArchiveEntry> entries = {
      {"sixteen.qim", EncodeQim(sixteen)}, {"keyed.qim", EncodeQim(SixPixels(1, 65535))},
      {"otherkey.qim", otherKey},          {"a/b.qim", EncodeQim(SixPixels(0, 2))},
      {"notes.txt", Data("text\r\n")},     {"keyed.qim", Data("second")},
      {"\x01\"odd name", Data("bytes")},   {"empty", Data("")},
  };
  testsupport::WriteFile(dir / "x.qpk", testsupport::EncodeArchive(entries));
  ASSERT_EQ(Qpk({"kit", "x.qpk", "kit"}, dir.path()).exitCode, 0);
  const RunResult result = Qpk({"build", "kit", "y.qpk"}, dir.path());
  ASSERT_EQ(result.exitCode, 0) << result.out;
  std::vector<ArchiveEntry> expected = entries;
  // Index 5 is the second keyed.qim, which no reader finds. Everything else, the four odd pictures
  // and names included, has to come back at its old place with its old bytes.
  expected.erase(expected.begin() + 5);
  EXPECT_TRUE(testsupport::ReadFile(dir / "y.qpk") == testsupport::EncodeArchive(expected));
}

// A PNG file of any kind, written with libpng: samples holds each pixel's channels (grey; grey
// and alpha; red, green, blue; red, green, blue and alpha; or an index), of bitDepth bits.
void WritePngOfKind(const std::string& path, int colorType, int bitDepth, int width, int height,
                    const std::vector<uint16_t>& samples,
                    const std::vector<png_color>& palette = {},
                    const std::vector<png_byte>& paletteAlpha = {},
                    const png_color_16* colourKey = nullptr) {
  FILE* file = std::fopen(path.c_str(), "wb");
  // A failed assertion here ends this helper and not the test that called it, which then goes on
  // without the PNG and fails at its own checks.
  ASSERT_NE(file, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
               bitDepth, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!palette.empty()) {
    png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  }
  // A PNG keeps see-through colours in one of two ways: an indexed picture has a list of alpha
  // values, one for each palette colour from the first on, and a grey or RGB picture names one
  // colour. The cases give either paletteAlpha or colourKey, never both.
  if (!paletteAlpha.empty()) {
    png_set_tRNS(png, info, paletteAlpha.data(), static_cast<int>(paletteAlpha.size()), nullptr);
  }
  if (colourKey != nullptr) png_set_tRNS(png, info, nullptr, 0, colourKey);
  png_write_info(png, info);
  // The number of channels follows from the samples given: 8 samples for 4 x 1 pixels make 2, grey
  // and alpha. A caller has to give the same number for each pixel, and one that fits colorType.
  const size_t channels = samples.size() / static_cast<size_t>(width * height);
  for (int y = 0; y < height; ++y) {
    std::vector<png_byte> row;
    int bits = 0;
    for (size_t i = 0; i < static_cast<size_t>(width) * channels; ++i) {
      const uint16_t v = samples[static_cast<size_t>(y * width) * channels + i];
      if (bitDepth == 16) {
        // A PNG stores 16-bit samples with the high byte first, whatever the byte order of the
        // machine.
        row.push_back(static_cast<png_byte>(v >> 8));
        row.push_back(static_cast<png_byte>(v));
      } else if (bitDepth == 8) {
        row.push_back(static_cast<png_byte>(v));
      } else {
        // Samples below 8 bits share a byte, the leftmost pixel in the highest bits. The 2-bit
        // samples 3, 1, 0, 2 are shifted by 6, 4, 2 and 0 and give 11010010, or D2. Since bits
        // starts at 0 for each row, a row always begins with a new byte, as the format asks.
        if (bits == 0) row.push_back(0);
        bits += bitDepth;
        row.back() |= static_cast<png_byte>(v << (8 - bits));
        if (bits == 8) bits = 0;
      }
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
}

// A kit of one picture, "p.qim" from p.png, with a GIMP palette of four colours: 0 black, 1 red
// (255, 0, 0), 2 grey (130, 130, 130), 3 white; the rest black.
void WriteKitOfOnePicture(const TempDir& dir, uint8_t transparent, bool dither = false) {
  std::filesystem::create_directories(dir / "kit");
  // The picture's wait is 4 in each kit made here, which the tests read back from the QIM. The
  // palette's line matters for pictures that are not indexed; an indexed one goes in with the
  // colours it has.
  testsupport::WriteFile(dir / "kit/entries.lst", std::string("palette colours.gpl\ndither ") +
                                                      (dither ? "ordered" : "none") +
                                                      "\np.qim p.png 4 " +
                                                      std::to_string(transparent) + "\n");
  testsupport::WriteFile(dir / "kit/colours.gpl",
                         std::string("GIMP Palette\nName: four\n#\n  0   0   0 black\n255   0   0 "
                                     "red\n130 130 130 grey\n255 255 255 white\n"));
}

TEST(QpkBuild, MapsEveryKindOfPngToItsIndicesAndItsSeeThroughPixelsToTheKeyColour) {
  struct Case {
    const char* what;
    int colorType;
    int bitDepth;
    std::vector<uint16_t> samples;  // four pixels in a row
    uint8_t transparent;
    std::vector<uint8_t> indices;  // the QIM's pixels
    std::vector<png_color> palette = {};
    std::vector<png_byte> paletteAlpha = {};
    std::optional<png_color_16> colourKey = std::nullopt;
  };
  // How the expected indices come about: 128 is nearest to the grey of 130, colour 2, and 20 to
  // black, colour 0. A see-through pixel takes the lowest colour that no drawn pixel has: beside
  // drawn black and red that is 2, beside drawn red and white it is 0. In an indexed picture the
  // top-left pixel keeps its own colour, and the other see-through ones take it over, so 2, 1, 0,
  // 3 becomes 2, 1, 2, 3.
  const std::vector<Case> cases = {
      {"indexed, 8 bits: the indices as they are",
       PNG_COLOR_TYPE_PALETTE,
       8,
       {5, 1, 0, 5},
       0,
       {5, 1, 0, 5},
       std::vector<png_color>(6, png_color{8, 16, 24})},
      {"indexed, 2 bits",
       PNG_COLOR_TYPE_PALETTE,
       2,
       {3, 1, 0, 2},
       0,
       {3, 1, 0, 2},
       std::vector<png_color>(4, png_color{8, 16, 24})},
      {"indexed with see-through colours 0 and 2, the top-left of colour 2",
       PNG_COLOR_TYPE_PALETTE,
       8,
       {2, 1, 0, 3},
       1,
       {2, 1, 2, 3},
       std::vector<png_color>(4, png_color{8, 16, 24}),
       std::vector<png_byte>{0, 255, 0}},
      {"grey, 8 bits: to the nearest colour",
       PNG_COLOR_TYPE_GRAY,
       8,
       {0, 255, 128, 20},
       0,
       {0, 3, 2, 0}},
      {"grey, 16 bits", PNG_COLOR_TYPE_GRAY, 16, {0, 65535, 33000, 5000}, 0, {0, 3, 2, 0}},
      {"grey with alpha, see-through at the top left",
       PNG_COLOR_TYPE_GRAY_ALPHA,
       8,
       {255, 0, 255, 255, 128, 255, 40, 0},
       1,
       {0, 3, 2, 0}},
      {"grey with a see-through colour",
       PNG_COLOR_TYPE_GRAY,
       8,
       {7, 255, 7, 130},
       1,
       {0, 3, 0, 2},
       {},
       {},
       png_color_16{0, 0, 0, 0, 7}},
      {"RGB, 8 bits",
       PNG_COLOR_TYPE_RGB,
       8,
       {250, 5, 5, 0, 0, 0, 120, 140, 130, 255, 255, 250},
       0,
       {1, 0, 2, 3}},
      {"RGB, 16 bits",
       PNG_COLOR_TYPE_RGB,
       16,
       {65535, 0, 0, 0, 0, 0, 33000, 33000, 33000, 65535, 65535, 65535},
       0,
       {1, 0, 2, 3}},
      {"RGBA, 8 bits, opaque: every pixel drawn",
       PNG_COLOR_TYPE_RGB_ALPHA,
       8,
       {255, 0, 0, 255, 0, 0, 0, 255, 130, 130, 130, 1, 255, 255, 255, 255},
       0,
       {1, 0, 2, 3}},
      {"RGBA, 8 bits, see-through at the top left: the first colour no pixel drawn has",
       PNG_COLOR_TYPE_RGB_ALPHA,
       8,
       {9, 9, 9, 0, 0, 0, 0, 255, 255, 0, 0, 255, 77, 77, 77, 0},
       1,
       {2, 0, 1, 2}},
      {"RGBA, 16 bits, see-through only at alpha 0",
       PNG_COLOR_TYPE_RGB_ALPHA,
       16,
       {0, 0, 0, 0, 65535, 0, 0, 1, 65535, 65535, 65535, 65535, 0, 0, 0, 0},
       1,
       {0, 1, 3, 0}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteKitOfOnePicture(dir, c.transparent);
    // The key is handed on as a pointer into the case, or as nullptr when the case has none, which
    // makes the helper write no see-through colour.
    WritePngOfKind(dir / "kit/p.png", c.colorType, c.bitDepth, 4, 1, c.samples, c.palette,
                   c.paletteAlpha, c.colourKey ? &*c.colourKey : nullptr);
    const RunResult result = Qpk({"build", "kit", "x.qpk"}, dir.path());
    ASSERT_EQ(result.exitCode, 0) << c.what << ": " << result.out;
    const testsupport::ParsedArchive built =
        testsupport::ParseArchive(testsupport::ReadFile(dir / "x.qpk"));
    ASSERT_EQ(built.entries.size(), 1u) << c.what;
    const testsupport::DecodedQim qim = testsupport::DecodeQim(built.entries[0].data);
    EXPECT_TRUE(qim.whole) << c.what;
    EXPECT_EQ(qim.width, 4) << c.what;
    EXPECT_EQ(qim.delay, 4) << c.what;
    EXPECT_EQ(qim.transparent, c.transparent) << c.what;
    EXPECT_EQ(qim.colorCount, 256) << c.what;
    // The header's key colour has to be the first pixel, also in a picture that is not
    // transparent; this is the rule by which qpk kit tells a picture that IMGCONV could have
    // written.
    EXPECT_EQ(qim.keyColor, c.indices[0]) << c.what;
    EXPECT_EQ(std::vector<uint8_t>(qim.pixels.begin(), qim.pixels.end()), c.indices) << c.what;
    // An indexed picture keeps its own palette; the others take the list's.
    const uint8_t red = c.palette.empty() ? 63 : 2;
    EXPECT_EQ(qim.palette[3], red) << c.what;
  }
}

TEST(QpkBuild, DithersAnAreaBetweenTwoColoursIntoBothOnRequest) {
  for (const bool dither : {false, true}) {
    TempDir dir;
    WriteKitOfOnePicture(dir, 0, dither);
    // A mid grey between black and the palette's grey, 4 x 4 pixels.
    WritePngOfKind(dir / "kit/p.png", PNG_COLOR_TYPE_GRAY, 8, 4, 4, std::vector<uint16_t>(16, 60));
    ASSERT_EQ(Qpk({"build", "kit", "x.qpk"}, dir.path()).exitCode, 0);
    const testsupport::DecodedQim qim = testsupport::DecodeQim(
        testsupport::ParseArchive(testsupport::ReadFile(dir / "x.qpk")).entries[0].data);
    std::set<uint8_t> colours(qim.pixels.begin(), qim.pixels.end());
    const std::set<uint8_t> expected = dither ? std::set<uint8_t>{0, 2} : std::set<uint8_t>{0};
    EXPECT_EQ(colours, expected) << dither;
  }
}

TEST(QpkBuild, RefusesWhatTheShowCannotTakeNamingTheFileAndTheLineAndWritesNothing) {
  struct Case {
    const char* what;
    std::string list;
    std::string out;
  };
  const std::string refused = "Not built: x.qpk is left as it was\n";
  // A list with two faults has to give two lines in one run, so a maker sees them together. The
  // missing files also differ in their words: a picture that is not there has no such file, and a
  // plain entry cannot be read.
  const std::vector<Case> cases = {
      {"a name over 12 characters", "my_long_picture.qim small.png 0 0\n",
       "kit/entries.lst:1: the name \"my_long_picture.qim\" has 19 characters; an archive keeps "
       "12 of a name, which would make it \"my_long_pict\"\n"},
      {"a name twice", "a.qim small.png 0 0\na.qim small.png 0 0\n",
       "kit/entries.lst:2: the name \"a.qim\" is given on line 1 already; a reader finds only the "
       "first\n"},
      {"a picture over 65,535 pixels", "big.qim big.png 0 0\n",
       "kit/entries.lst:1: \"big.png\": it is 256 x 257 pixels, more than the 65,535 a picture "
       "holds\n"},
      {"a background that does not fill the screen", "back1.qim small.png 0 0\n",
       "kit/entries.lst:1: \"small.png\": \"back1.qim\" is a background of the show, which fills "
       "the 320 x 200 screen; this is 2 x 2 pixels\n"},
      {"a palette the show cannot fade", "back2.qim screen.png 0 0\nshp.qim sixteen.qim\n",
       "kit/entries.lst:2: the show cannot fade toward the palette of \"shp.qim\" (the fade-in "
       "scene does): it has 16 colours and back2.qim 256\n"},
      {"a see-through picture whose top-left pixel is drawn", "a.qim clear.png 0 1\n",
       "kit/entries.lst:1: \"clear.png\": its top-left pixel is not see-through, but others are: "
       "the show leaves out the colour of the top-left pixel, so make it see-through\n"},
      {"see-through pixels in a picture given as opaque", "a.qim clear.png 0 0\n",
       "kit/entries.lst:1: \"clear.png\": it has see-through pixels, but the list gives it "
       "transparency 0, which draws them\n"},
      {"colours without a palette", "a.qim grey.png 0 0\n",
       "kit/entries.lst:1: \"grey.png\": it is not indexed, and the list names no palette to map "
       "its colours to\n"},
      {"a PCX picture IMGCONV refuses", "a.qim bad.pcx 0 0\n",
       "kit/entries.lst:1: \"bad.pcx\": IMGCONV refuses it: This is not PCX file\n"},
      {"a missing file", "a.qim none.png 0 0\nb.txt none.txt\n",
       "kit/entries.lst:1: \"none.png\": there is no such file\n"
       "kit/entries.lst:2: \"none.txt\": it cannot be read\n"},
      {"a wait and a transparency out of range", "a.qim small.png 70000 0\nb.qim small.png 0 2\n",
       "kit/entries.lst:1: the wait of \"a.qim\" is \"70000\", not a number from 0 to 65535\n"
       "kit/entries.lst:2: the transparency of \"b.qim\" is \"2\", not 0 or 1\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::filesystem::create_directories(dir / "kit");
    // The files are made to miss one rule each: big.png has 256 * 257 = 65,792 pixels, 257 more
    // than allowed, while screen.png fills the screen with 64,000. In clear.png colour 0 alone is
    // see-through, since a palette colour without an alpha value of its own is opaque; its pixels
    // are 1 and 0, so the top-left one is drawn and the other is not.
    const std::vector<png_color> two(2, png_color{10, 20, 30});
    WritePngOfKind(dir / "kit/small.png", PNG_COLOR_TYPE_PALETTE, 8, 2, 2, {0, 1, 1, 0}, two);
    WritePngOfKind(dir / "kit/big.png", PNG_COLOR_TYPE_PALETTE, 8, 256, 257,
                   std::vector<uint16_t>(256 * 257, 1), two);
    WritePngOfKind(dir / "kit/screen.png", PNG_COLOR_TYPE_PALETTE, 8, 320, 200,
                   std::vector<uint16_t>(64000, 1), two);
    WritePngOfKind(dir / "kit/clear.png", PNG_COLOR_TYPE_PALETTE, 8, 2, 1, {1, 0}, two, {0});
    WritePngOfKind(dir / "kit/grey.png", PNG_COLOR_TYPE_GRAY, 8, 1, 1, {3});
    testsupport::Qim sixteen = SixPixels(0, 0);
    sixteen.palette.resize(16 * 3);
    sixteen.pixels.assign(6, 1);
    testsupport::WriteFile(dir / "kit/sixteen.qim", EncodeQim(sixteen));
    testsupport::WriteFile(dir / "kit/bad.pcx", std::string(1000, 'x'));
    testsupport::WriteFile(dir / "kit/entries.lst", c.list);
    // The old file starts with the archive's mark, so build may replace it without --force. That
    // it still holds its text afterwards is then due to the faults in the list and not to a
    // refusal to replace it.
    testsupport::WriteFile(dir / "x.qpk", std::string("QPK>mine"));
    const RunResult result = Qpk({"build", "kit", "x.qpk"}, dir.path());
    EXPECT_EQ(result.exitCode, 65) << c.what;
    EXPECT_EQ(result.out, c.out + refused) << c.what;
    EXPECT_EQ(ReadText(dir / "x.qpk"), "QPK>mine") << c.what;
  }
}

TEST(QpkBuild, ReplacesAnArchiveButNoOtherFileUnlessForced) {
  TempDir dir;
  testsupport::WriteFile(dir / "x.qpk", testsupport::EncodeArchive({{"a.txt", Data("a")}}));
  ASSERT_EQ(Qpk({"kit", "x.qpk", "kit"}, dir.path()).exitCode, 0);
  testsupport::WriteFile(dir / "old.qpk", testsupport::EncodeArchive({{"b.txt", Data("b")}}));
  testsupport::WriteFile(dir / "notes.txt", std::string("mine"));
  // Here a file that is an archive is replaced without being asked for, since building again over
  // the last result is the usual way to work. A file that is none, as notes.txt below, takes
  // --force.
  EXPECT_EQ(Qpk({"build", "kit", "old.qpk"}, dir.path()).exitCode, 0);
  EXPECT_TRUE(testsupport::ReadFile(dir / "old.qpk") == testsupport::ReadFile(dir / "x.qpk"));
  const RunResult refused = Qpk({"build", "kit", "notes.txt"}, dir.path());
  EXPECT_EQ(refused.exitCode, 73);
  EXPECT_EQ(refused.out, "notes.txt is no QPK archive; --force replaces it\n");
  EXPECT_EQ(ReadText(dir / "notes.txt"), "mine");
  EXPECT_EQ(Qpk({"build", "kit", "notes.txt", "--force"}, dir.path()).exitCode, 0);
  EXPECT_TRUE(testsupport::ReadFile(dir / "notes.txt") == testsupport::ReadFile(dir / "x.qpk"));
}

TEST(QpkBuild, WatchesTheKitAndBuildsAgainOnceAChangedFileHoldsStill) {
  TempDir dir;
  testsupport::WriteFile(dir / "x.qpk", testsupport::EncodeArchive({{"a.txt", Data("one")}}));
  ASSERT_EQ(Qpk({"kit", "x.qpk", "kit"}, dir.path()).exitCode, 0);
  // The change is made by a thread because Run does not return before qpk has ended. It comes
  // after 1.5 seconds, when the first build should be done, and leaves time for the second before
  // the limit of 4 seconds. Nothing between here and the join may leave the test early: a thread
  // that is destroyed before it is joined ends the whole program.
  std::thread editor([&dir] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    testsupport::WriteFile(dir / "kit/a.txt", std::string("two"));
  });
  testsupport::RunOptions options;
  options.directory = dir.path();
  options.timeoutSeconds = 4;
  const RunResult result =
      testsupport::Run(QPK_BINARY, {"build", "kit", "y.qpk", "--watch"}, options);
  editor.join();
  // With --watch, qpk runs until it is stopped, so reaching the time limit is the expected end.
  // The same size appears twice because both texts have 3 bytes: 10 + 22 + 3 = 35. The archive's
  // content is what shows that the second build took up the change.
  EXPECT_TRUE(result.timedOut);
  EXPECT_EQ(result.out, "Built y.qpk: 1 entries, 35 bytes\nBuilt y.qpk: 1 entries, 35 bytes\n");
  EXPECT_TRUE(testsupport::ReadFile(dir / "y.qpk") ==
              testsupport::EncodeArchive({{"a.txt", Data("two")}}));
}

}  // namespace

namespace {

// ------------------------------------------------------------------------------------------------
// qpk replace

TEST(QpkReplace, ChangesOneEntrysDataInItsPlaceAndKeepsEveryOtherByte) {
  struct Case {
    const char* what;
    std::string data;
  };
  const std::vector<Case> cases = {
      {"longer", "a much longer text than before"}, {"shorter", "b"}, {"empty", ""}};
  for (const Case& c : cases) {
    TempDir dir;
    // The bytes after the name of the first entry are not 0: they are kept too.
    Bytes archive = testsupport::EncodeArchive(
        {{"one.txt", Data("first")}, {"two.txt", Data("second")}, {"three.txt", Data("third")}});
    // The 10 bytes of the archive's header and the name's length byte come first, so this is byte
    // 9 of the first entry's name field. The name one.txt fills bytes 0 to 6, so the z lies in the
    // unused rest, which an archive written anew from its names would lose.
    archive[10 + 1 + 9] = 'z';
    testsupport::WriteFile(dir / "x.qpk", archive);
    testsupport::WriteFile(dir / "new.txt", c.data);
    const RunResult result = Qpk({"replace", "x.qpk", "two.txt", "new.txt"}, dir.path());
    ASSERT_EQ(result.exitCode, 0) << c.what << ": " << result.out;
    EXPECT_EQ(result.out, "Replaced \"two.txt\" in x.qpk: " + std::to_string(c.data.size()) +
                              " bytes, 6 before\n");
    const Bytes after = testsupport::ReadFile(dir / "x.qpk");
    // Header, first entry, the second's header: as they were but for the size and the total.
    const size_t second = 10 + 22 + 5;
    Bytes expected(archive.begin(), archive.begin() + static_cast<std::ptrdiff_t>(second) + 22);
    testsupport::Bytes size;
    testsupport::PutU32(size, static_cast<uint32_t>(c.data.size()));
    std::copy(size.begin(), size.end(),
              expected.begin() + static_cast<std::ptrdiff_t>(second + 18));
    expected.insert(expected.end(), c.data.begin(), c.data.end());
    expected.insert(expected.end(), archive.begin() + static_cast<std::ptrdiff_t>(second + 22 + 6),
                    archive.end());
    testsupport::Bytes total;
    testsupport::PutU32(total, static_cast<uint32_t>(expected.size()));
    std::copy(total.begin(), total.end(), expected.begin() + 6);
    EXPECT_TRUE(after == expected) << c.what;
  }
}

TEST(QpkReplace, MakesAPictureOfAPngWithTheEntrysWaitTransparencyAndPalette) {
  TempDir dir;
  testsupport::WriteFile(dir / "x.qpk",
                         testsupport::EncodeArchive({{"a.qim", EncodeQim(SixPixels(1, 12))}}));
  // Colours 9 and 200 of the entry's own palette, read from its own kit.
  ASSERT_EQ(Qpk({"kit", "x.qpk", "kit"}, dir.path()).exitCode, 0);
  testsupport::RgbaPicture own;
  ASSERT_TRUE(testsupport::ReadPngRgba(dir / "kit/a.png", own));
  std::vector<uint16_t> rgba;
  // The first two pixels of the entry's own picture: colour 9, which the kit made see-through
  // because it is the key, and colour 200. Taking their RGBA from the kit's PNG gives the new
  // picture colours that are in the entry's palette exactly.
  for (const size_t p : {size_t{0}, size_t{1}}) {
    for (size_t c = 0; c < 4; ++c) rgba.push_back(own.rgba[p * 4 + c]);
  }
  WritePngOfKind(dir / "b.png", PNG_COLOR_TYPE_RGB_ALPHA, 8, 2, 1, rgba);
  const RunResult result = Qpk({"replace", "x.qpk", "a.qim", "b.png"}, dir.path());
  ASSERT_EQ(result.exitCode, 0) << result.out;
  const testsupport::DecodedQim qim = testsupport::DecodeQim(
      testsupport::ParseArchive(testsupport::ReadFile(dir / "x.qpk")).entries[0].data);
  EXPECT_EQ(qim.width, 2);
  EXPECT_EQ(qim.delay, 12);
  EXPECT_EQ(qim.transparent, 1);
  EXPECT_TRUE(qim.palette == testsupport::GreyPalette());
  // The see-through top-left pixel takes the first colour no drawn pixel has.
  EXPECT_EQ(qim.pixels, (Bytes{0, 200}));
}

TEST(QpkReplace, RefusesAMissingEntryOrFileAndADamagedArchiveAndChangesNothing) {
  TempDir dir;
  const Bytes whole = testsupport::EncodeArchive({{"a.txt", Data("a")}});
  testsupport::WriteFile(dir / "x.qpk", whole);
  // The whole part is 10 + 22 + 1 = 33 bytes long, which is the offset in the message. The entry
  // that is to be replaced lies before the damage and could be found; the command refuses all the
  // same and writes nothing.
  testsupport::WriteFile(dir / "bad.qpk", Join(whole, EntryHeader("cut", 50)));
  testsupport::WriteFile(dir / "new.txt", std::string("new"));
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string out;
  };
  const std::vector<Case> cases = {
      {{"replace", "x.qpk", "b.txt", "new.txt"}, 66, "There is no entry \"b.txt\" in x.qpk\n"},
      {{"replace", "x.qpk", "a.txt", "none.txt"}, 66, "Cannot read none.txt\n"},
      {{"replace", "bad.qpk", "a.txt", "new.txt"},
       65,
       "bad.qpk is damaged: the entry \"cut\" at offset 33 runs past the end of the file; "
       "nothing is replaced\n"},
  };
  for (const Case& c : cases) {
    const RunResult result = Qpk(c.args, dir.path());
    EXPECT_EQ(result.exitCode, c.exitCode) << c.out;
    EXPECT_EQ(result.out, c.out);
  }
  EXPECT_TRUE(testsupport::ReadFile(dir / "x.qpk") == whole);
}

}  // namespace

namespace {

// ------------------------------------------------------------------------------------------------
// qpk animate, png in the show's palette, check's warnings, extract into a folder it makes

uint8_t Widen(uint8_t v) {
  // Widens a 6-bit component to 8 bits: 60 becomes 240 + 3 = 243, 0 stays 0 and 63 becomes 255, so
  // black and white keep their full range.
  return static_cast<uint8_t>((v << 2) | (v >> 4));
}

// The snowman sweeps in the closing scene at the place of its still frame, (180, 150), once the
// fade toward shics.qim's palette is done: each frame three ticks (its wait of 2 set by the show).
TEST(QpkAnimate, DrawsTheFiguresFramesAsTheShowDrawsThemOverBack2InThePaletteOfTheDac) {
  TempDir dir;
  testsupport::ShowOptions options;
  options.shicsPalette = testsupport::GreyPalette();
  testsupport::WriteFile(dir / "data.qpk", testsupport::ShowArchive(options));
  const RunResult result = Qpk({"animate", "data.qpk", "tsbr", "tsbr.gif"}, dir.path());
  ASSERT_EQ(result.exitCode, 0) << result.out;
  EXPECT_EQ(result.out, "Wrote tsbr.gif: 6 frames of tsbr, in shics.qim's\n");
  testsupport::DecodedGif gif;
  std::string error;
  ASSERT_TRUE(testsupport::ReadGif(dir / "tsbr.gif", gif, error)) << error;
  ASSERT_EQ(gif.frames.size(), 6u);
  const testsupport::ParsedArchive show =
      testsupport::ParseArchive(testsupport::ReadFile(dir / "data.qpk"));
  // Looks an entry up by its name, the first one if there are several. A name that is missing
  // gives an empty picture instead of a failure, so the comparison of the screens has to catch it.
  const auto entry = [&show](const std::string& name) {
    for (const auto& e : show.entries) {
      if (e.name == name) return testsupport::DecodeQim(e.data);
    }
    return testsupport::DecodedQim{};
  };
  const testsupport::DecodedQim back2 = entry("back2.qim");
  const std::vector<uint8_t> palette = testsupport::GreyPalette();
  int total = 0;
  for (int n = 1; n <= 6; ++n) {
    const testsupport::DecodedQim frame = entry("tsbr_" + std::to_string(n) + ".qim");
    // Builds the expected screen in the way the player draws: the back buffer's 320 x 200 = 64,000
    // pixels first, then the frame at (180, 150), leaving out the pixels of its key colour. Only
    // then are the indices turned into colours, in the palette of shics.qim, which is the one the
    // DAC holds by that scene.
    std::vector<uint8_t> screen(back2.pixels.begin(), back2.pixels.begin() + 64000);
    for (int y = 0; y < frame.height; ++y) {
      for (int x = 0; x < frame.width; ++x) {
        if (frame.transparent && frame.At(x, y) == frame.pixels[0]) continue;
        screen[static_cast<size_t>((150 + y) * 320 + 180 + x)] = frame.At(x, y);
      }
    }
    std::vector<uint8_t> rgb;
    for (const uint8_t index : screen) {
      for (int c = 0; c < 3; ++c) rgb.push_back(Widen(palette[index * 3 + c]));
    }
    const testsupport::GifFrame& shown = gif.frames[static_cast<size_t>(n - 1)];
    EXPECT_TRUE(shown.screen.rgb == rgb) << "frame " << n;
    // A frame of three ticks of the BIOS timer, at about 18.2 ticks a second, lasts 16.48
    // hundredths of a second, which a GIF cannot say exactly. Single frames may be 16 or 17, and
    // the rounding has to even out: 18 ticks are 98.87 hundredths, so the six delays add up to 99.
    EXPECT_GE(shown.delay, 16);
    EXPECT_LE(shown.delay, 17);
    total += shown.delay;
  }
  // 18 ticks of the BIOS timer.
  EXPECT_EQ(total, 99);
}

TEST(QpkAnimate, DrawsAFigureBothWaysWhereTheShowMirrorsItAndRefusesWhatIsNoFigure) {
  TempDir dir;
  testsupport::WriteFile(dir / "data.qpk", testsupport::ShowArchive());
  // The fox runs mirrored from the steps scene on, where it stands at (140, 144), and turns.
  const RunResult result = Qpk({"animate", "data.qpk", "fsrun_", "fox.gif"}, dir.path());
  ASSERT_EQ(result.exitCode, 0) << result.out;
  EXPECT_EQ(result.out, "Wrote fox.gif: 32 frames of fsrun, drawn both ways, in shp.qim's\n");
  testsupport::DecodedGif gif;
  std::string error;
  ASSERT_TRUE(testsupport::ReadGif(dir / "fox.gif", gif, error)) << error;
  EXPECT_EQ(gif.frames.size(), 32u);
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string start;
  };
  // The name shpPic belongs to a single picture in the show and not to a figure, so there is
  // nothing to animate. The second case runs into the fox.gif that was made above.
  const std::vector<Case> cases = {
      {{"animate", "data.qpk", "shpPic", "a.gif"}, 66, "There is no figure \"shpPic\" in the show"},
      {{"animate", "data.qpk", "tsbr", "fox.gif"}, 73, "fox.gif exists; --force replaces it"},
  };
  for (const Case& c : cases) {
    const RunResult refused = Qpk(c.args, dir.path());
    EXPECT_EQ(refused.exitCode, c.exitCode) << c.start;
    EXPECT_EQ(refused.out.rfind(c.start, 0), 0u) << refused.out;
  }
}

TEST(QpkPng, ShowsAPictureOfTheShowInThePaletteTheShowShowsItInOrInItsOwnOnRequest) {
  TempDir dir;
  testsupport::WriteFile(dir / "data.qpk", testsupport::ShowArchive());
  const uint8_t colour = testsupport::ShowColor("back1.qim");
  const std::vector<uint8_t> own = testsupport::GreyPalette();
  struct Case {
    std::vector<std::string> options;
    std::vector<uint8_t> rgb;
  };
  // back1.qim is drawn from the fade-in scene on: in shp.qim's palette, all at 60, once the fade
  // toward it is done.
  const std::vector<Case> cases = {
      {{}, {Widen(60), Widen(60), Widen(60)}},
      {{"--own-palette"},
       {Widen(own[colour * 3]), Widen(own[colour * 3 + 1]), Widen(own[colour * 3 + 2])}},
  };
  for (const Case& c : cases) {
    // Both cases write the same b.png, so the second needs --force. The first has no option of its
    // own and shows the palette that the scene uses; the second asks for the one in the entry.
    std::vector<std::string> args = {"png", "data.qpk", "back1.qim", "b.png", "--force"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    ASSERT_EQ(Qpk(args, dir.path()).exitCode, 0);
    testsupport::RgbPicture png;
    ASSERT_TRUE(testsupport::ReadPng(dir / "b.png", png));
    // At gives a pixel as one number, red in the upper byte, then green, then blue, so the three
    // expected components are packed in the same way.
    const uint32_t expected = uint32_t{c.rgb[0]} << 16 | uint32_t{c.rgb[1]} << 8 | c.rgb[2];
    EXPECT_EQ(png.At(100, 100), expected) << ::testing::PrintToString(c.options);
  }
}

TEST(QpkCheck, WarnsOnStandardErrorOfWhatPlaysButLooksOtherwiseThanAMakerExpects) {
  TempDir dir;
  testsupport::ShowOptions options;
  options.replace["back1.qim"] = testsupport::SolidQim(300, 200, 3);
  std::vector<ArchiveEntry> entries = testsupport::ShowEntries(options);
  // A name of exactly 12 characters that the show does not read: the sign by which check suspects
  // that a longer file name was cut when it was packed.
  entries.push_back({"my_long_pict", Data("cut")});
  testsupport::WriteFile(dir / "data.qpk", testsupport::EncodeArchive(entries));
  const RunResult result = Qpk({"check", "data.qpk"}, dir.path());
  EXPECT_EQ(result.exitCode, 0);
  // The warnings go to standard error, and standard output and the exit code stay those of a show
  // that plays, so a script that looks at either does not take a warning for a fault.
  EXPECT_EQ(result.out, "data.qpk: cartoon plays it through\n");
  for (const std::string warning :
       {"Warning: back1.qim (the fade-in background) is 300 x 200 pixels; a background fills "
        "the 320 x 200 screen\n",
        "Warning: fsst_1.qim to fsst_5.qim (5 frames of the figure fsst) have palettes of "
        "their own other than back2.qim's, which the show shows them in: they look otherwise "
        "in the show than in a drawing program\n",
        "Warning: the show does not read \"my_long_pict\", whose name has the 12 characters "
        "an archive keeps: was it cut from a longer one?\n"}) {
    EXPECT_NE(result.err.find(warning), std::string::npos) << warning << result.err;
  }
  // The fade targets' palettes go into the DAC themselves: no warning of them.
  EXPECT_EQ(result.err.find("Warning: shp.qim"), std::string::npos) << result.err;
}

TEST(QpkExtract, MakesTheDirectoryGivenWhenItIsMissing) {
  TempDir dir;
  testsupport::WriteFile(dir / "x.qpk", testsupport::EncodeArchive(kThree));
  const RunResult result = Qpk({"extract", "x.qpk", "-C", "orig/pictures"}, dir.path());
  EXPECT_EQ(result.exitCode, 0) << result.out;
  EXPECT_EQ(ReadText(dir / "orig/pictures/c.txt"), "charlie!");
}

}  // namespace

namespace {

// The lines of text from the one after the line holding `from` to the one before the line
// holding `to`, those that are not empty.
std::vector<std::string> LinesBetween(const std::string& text, const std::string& from,
                                      const std::string& to) {
  // The two marks switch the gathering on and off, and the lines that hold them are left out. If
  // from is not found the result is empty, and if to is missing it runs to the end of the text.
  std::vector<std::string> lines;
  std::istringstream in(text);
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (line.find(from) != std::string::npos) {
      inside = true;
    } else if (line.find(to) != std::string::npos) {
      inside = false;
    } else if (inside && !line.empty()) {
      lines.push_back(line);
    }
  }
  return lines;
}

TEST(MakingAShow, HoldsTheCastTableThatTheKitWritesFromThePlayersOwnTables) {
  TempDir dir;
  ASSERT_EQ(Qpk({"kit", SHOW_ARCHIVE, "kit"}, dir.path()).exitCode, 0);
  const std::vector<std::string> written =
      LinesBetween(ReadText(dir / "kit/CAST.md"), "## The cast", "## Every entry");
  const std::vector<std::string> page =
      LinesBetween(ReadText(std::string(DOCS_DIR) + "/MAKING-A-SHOW.md"),
                   "<!-- The cast table:", "<!-- End of the cast table. -->");
  // The number of rows is checked as well because two empty lists would be equal: if a heading
  // were renamed on both pages, the comparison alone would pass without comparing anything. A
  // figure added to the show changes this number.
  EXPECT_EQ(page.size(), 28u);
  EXPECT_EQ(page, written);
}

}  // namespace

namespace {

TEST(QpkHelp, NamesEveryCommandAsTheManualPageDoes) {
  const RunResult help = Qpk({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  const std::string page = ReadText(std::string(DOCS_DIR) + "/man/qpk.1");
  // A command has to be in four places: in the help's usage and in its list of descriptions, and
  // on the manual page both in the synopsis and as a heading of its own. A new command is added to
  // this list too, or its documents go unchecked.
  for (const std::string command :
       {"list", "extract", "check", "png", "sheet", "kit", "build", "replace", "animate"}) {
    EXPECT_NE(help.out.find("qpk " + command + " "), std::string::npos) << command;
    EXPECT_NE(help.out.find("\n  " + command + " "), std::string::npos) << command;
    EXPECT_NE(page.find("\n.B qpk " + command + "\n"), std::string::npos) << command;
    EXPECT_NE(page.find("\n.B " + command + "\n"), std::string::npos) << command;
  }
}

}  // namespace

namespace {

// An archive's header: "QPK>", its count and total.
Bytes ArchiveStart(uint16_t count, uint32_t total) {
  Bytes out = Data("QPK>");
  // The count is stored with its low byte first: 8 becomes 08 00. Neither count nor total is
  // compared with the entries that follow, so a test can write 0 for both and see whether qpk goes
  // by the file itself.
  out.push_back(static_cast<unsigned char>(count & 0xFF));
  out.push_back(static_cast<unsigned char>(count >> 8));
  testsupport::PutU32(out, total);
  return out;
}

// AddressSanitizer reserves terabytes of address space for its shadow, so no limit of address
// space holds a sanitizer build: these tests run in the other builds.
#if defined(__SANITIZE_ADDRESS__)
#define QPK_TEST_WITH_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The condition around this is split in two because a preprocessor that does not know
// __has_feature cannot read its call, even behind a test for it in the same condition.
#define QPK_TEST_WITH_SANITIZER 1
#endif
#endif
#ifdef QPK_TEST_WITH_SANITIZER
constexpr bool kAddressSpaceCanBeLimited = false;
#else
constexpr bool kAddressSpaceCanBeLimited = true;
#endif

// qpk with its arguments run in dir under a limit of 32 MiB of address space more than qpk needs
// to start (its shared libraries' mappings, found by halving: the smallest limit under which
// `qpk --help` runs, to 1 MiB), its standard output in out.txt and the last two lines of it shown.
RunResult QpkInLittleMemory(const TempDir& dir, const std::vector<std::string>& args) {
  // The search works in KiB between 0 and 8,388,608, or 8 GiB, and stops when the two ends are
  // 1,024 apart, after 13 halvings. Each trial sets its limit in a subshell, since a limit once
  // lowered could not be raised again for the next. The 32,768 added at the end are the 32 MiB.
  // The exit code of qpk is kept before tail runs, which would otherwise put its own in its place.
  std::vector<std::string> shellArgs = {
      "-c",
      "low=0; high=8388608; while [ $((high - low)) -gt 1024 ]; do "
      "middle=$(((low + high) / 2)); "
      "code=$( (ulimit -v $middle && \"$0\" --help >/dev/null 2>&1; echo $?) 2>/dev/null); "
      "if [ \"$code\" = 0 ]; then high=$middle; "
      "else low=$middle; fi; done; "
      "ulimit -v $((high + 32768)) && \"$0\" \"$@\" > out.txt; code=$?; tail -n 2 out.txt; "
      "exit $code",
      QPK_BINARY};
  shellArgs.insert(shellArgs.end(), args.begin(), args.end());
  testsupport::RunOptions options;
  options.directory = dir.path();
  return testsupport::Run("/bin/sh", shellArgs, options);
}

TEST(QpkOnAHostileArchive, ListsChecksAndExtractsMillionsOfEmptyEntriesInLittleMemory) {
  if (!kAddressSpaceCanBeLimited) GTEST_SKIP() << "a sanitizer build";
  TempDir dir;
  // 32 MiB of zeros after the header: 1,525,201 entries of no name and no data.
  testsupport::WriteFile(dir / "zeros.qpk", ArchiveStart(0, 0));
  // Growing the file fills it with zeros, and a zero header is a whole entry: no name, size 0.
  // After the 10 bytes of the archive's header there are 33,554,422 bytes, exactly 1,525,201 times
  // 22, so the last header ends where the file does. The 32 MiB allowed come to about 22 bytes an
  // entry, too few to keep a name and a record for each.
  std::filesystem::resize_file(dir / "zeros.qpk", 32 << 20);
  const RunResult list = QpkInLittleMemory(dir, {"list", "zeros.qpk"});
  EXPECT_EQ(list.exitCode, 0) << list.err;
  EXPECT_EQ(list.out,
            "1525201\t\t0\t33554432\tunreachable: entry 1 has the same name\n"
            "1525201 entries; header: count 0, total 0; file length 33554432\n");
  const RunResult json = QpkInLittleMemory(dir, {"list", "zeros.qpk", "--json"});
  EXPECT_EQ(json.exitCode, 0) << json.err;
  EXPECT_NE(json.out.find("{\"position\": 1525201, \"name\": \"\""), std::string::npos);
  const RunResult check = QpkInLittleMemory(dir, {"check", "zeros.qpk"});
  EXPECT_EQ(check.exitCode, 65) << check.err;
  const RunResult extract = QpkInLittleMemory(dir, {"extract", "zeros.qpk", "-C", "out"});
  EXPECT_EQ(extract.exitCode, 65) << extract.err;
  // Entry 1 is refused for its missing name, entries 2 to 21 are named as skipped, and the other
  // 1,525,201 - 21 = 1,525,180 are told in one line. That makes the 22 lines counted below,
  // however many entries the archive has.
  EXPECT_EQ(extract.out,
            "Skipping entry 21 \"\", unreachable: entry 1 has the same name\n"
            "Skipping 1525180 more unreachable entries\n");
  // Twenty lines name the skipped entries, then one counts the rest.
  const std::string said = ReadText(dir / "out.txt");
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 22);
  EXPECT_EQ(said.rfind("Refusing entry 1 \"\": it has no name\n"
                       "Skipping entry 2 \"\", unreachable: entry 1 has the same name\n",
                       0),
            0u)
      << said;
}

TEST(QpkOnAHostileArchive, ReadsASparseArchiveOfSixteenGigabytesWhereItsHeadersLie) {
  if (!kAddressSpaceCanBeLimited) GTEST_SKIP() << "a sanitizer build";
  TempDir dir;
  // Eight entries of 2 GiB less a byte, their data never written.
  constexpr int64_t kSize = 0x7FFFFFFF;
  const std::string path = dir / "sparse.qpk";
  testsupport::WriteFile(path, ArchiveStart(8, 0));
  for (int i = 0; i < 8; ++i) {
    // The file is first grown to the place where header i belongs, and the header is then appended
    // at its new end. The factor is 64 bits wide because kSize is, so the places beyond 4 GiB come
    // out right. The data in between is a hole, which takes no room on a file system that knows
    // sparse files.
    std::filesystem::resize_file(path, 10 + i * (22 + kSize));
    const Bytes header = EntryHeader("big" + std::to_string(i + 1), static_cast<int32_t>(kSize));
    std::FILE* file = std::fopen(path.c_str(), "ab");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(header.data(), 1, header.size(), file), header.size());
    std::fclose(file);
  }
  std::filesystem::resize_file(path, 10 + 8 * (22 + kSize));
  const RunResult list = QpkInLittleMemory(dir, {"list", "sparse.qpk"});
  EXPECT_EQ(list.exitCode, 0) << list.err;
  // The last header starts at 10 + 7 * 2,147,483,669, so its data lies at 15,032,385,715 and the
  // file ends at 17,179,869,362. An offset kept in 32 bits anywhere on the way would give other
  // numbers here.
  EXPECT_EQ(list.out,
            "8\tbig8\t2147483647\t15032385715\n"
            "8 entries; header: count 8, total 0; file length 17179869362\n");
  const RunResult check = QpkInLittleMemory(dir, {"check", "sparse.qpk"});
  EXPECT_EQ(check.exitCode, 65) << check.err;
  EXPECT_NE(check.out.find("Missing \"back1.qim\""), std::string::npos) << check.out;
  // An entry's data that cannot be held is one line, not an abort.
  const RunResult png = QpkInLittleMemory(dir, {"png", "sparse.qpk", "big3", "big3.png"});
  EXPECT_EQ(png.exitCode, 71) << png.err;
  EXPECT_EQ(png.out, "qpk: out of memory\n");
  EXPECT_EQ(png.err, "");
}

}  // namespace

namespace {

TEST(QpkExtract, ShowsStoredNamesInItsLinesAsTheListShowsThem) {
  TempDir dir;
  // A C1 control sequence and a lone CSI byte, which many terminals obey.
  const std::string c1 =
      "a\xc2\x9b"
      "1m";
  const std::string lone =
      "b\x9b"
      "2J";
  testsupport::WriteFile(dir / "x.qpk",
                         testsupport::EncodeArchive({{c1, Data("one")}, {lone, Data("two")}}));
  std::filesystem::create_directory(dir / "out");
  // One of the two names is taken by a file and the other by a folder. Without --force both simply
  // exist; with it the file is replaced, and the folder is refused with a reason of its own. The
  // files on the disk carry the names' true bytes, and only the printed lines show question marks.
  testsupport::WriteFile(dir / ("out/" + c1), std::string("kept"));
  std::filesystem::create_directory(dir / ("out/" + lone));
  const RunResult kept = Qpk({"extract", "x.qpk", "-C", "out"}, dir.path());
  EXPECT_EQ(kept.exitCode, 73);
  // The two bytes C2 9B are one character in UTF-8 and become one question mark, and the lone byte
  // 9B, which is no valid UTF-8, becomes one as well.
  EXPECT_EQ(kept.out,
            "out/a?1m exists; --force replaces it\nout/b?2J exists; --force replaces it\n");
  const RunResult forced = Qpk({"extract", "x.qpk", "-C", "out", c1, lone, "--force"}, dir.path());
  EXPECT_EQ(forced.exitCode, 73);
  EXPECT_EQ(forced.out, "Cannot write out/b?2J: it is a directory\n");
  EXPECT_EQ(Text(testsupport::ReadFile(dir / ("out/" + c1))), "one");
}

TEST(QpkList, KeepsValidUtf8InItsJsonAndShowsOtherBytesAsTheLinesDo) {
  TempDir dir;
  const std::string path = dir / "\xc3\xa4.qpk";
  testsupport::WriteFile(
      path, testsupport::EncodeArchive(
                {{"\xc3\xa4.txt", Data("a")}, {"\xff.txt", Data("b")}, {"c\xc2\x85", Data("c")}}));
  const RunResult result = Qpk({"list", path, "--json"});
  EXPECT_EQ(result.exitCode, 0);
  // Three ways for a byte above 127 to come out: a valid letter stays as it is, a byte that is no
  // UTF-8 becomes a question mark, and a valid control character, here U+0085, is written as an
  // escape. Python then reads the file back to show that the document as a whole is sound, the
  // archive's own path included.
  EXPECT_NE(result.out.find("\"name\": \"\xc3\xa4.txt\""), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("\"name\": \"?.txt\""), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("\"name\": \"c\\u0085\""), std::string::npos) << result.out;
  testsupport::WriteFile(dir / "list.json", result.out);
  const RunResult decoded = testsupport::Run(
      "/usr/bin/python3",
      {"-c",
       "import json,sys; d=json.load(open(sys.argv[1], encoding='utf-8')); "
       "print(d['archive'].endswith('\\u00e4.qpk'), [e['name'] for e in d['entries']] == "
       "['\\u00e4.txt', '?.txt', 'c\\x85'])",
       dir / "list.json"});
  EXPECT_EQ(decoded.out, "True True\n") << decoded.err;
}

}  // namespace

namespace {

TEST(QpkPng, RefusesAPictureOfNoPixelsWithOneLine) {
  TempDir dir;
  // Made as a picture of one pixel and then emptied, so that it keeps a full palette and a header
  // that agrees with its data. It decodes without a problem, and the refusal has to come from png
  // itself, which cannot write an image of no pixels.
  testsupport::Qim empty = testsupport::SolidQim(1, 1, 0);
  empty.width = 0;
  empty.height = 0;
  empty.pixels.clear();
  testsupport::WriteFile(dir / "x.qpk",
                         testsupport::EncodeArchive({{"none.qim", testsupport::EncodeQim(empty)}}));
  const RunResult result = Qpk({"png", "x.qpk", "none.qim", "none.png"}, dir.path());
  EXPECT_EQ(result.exitCode, 65);
  EXPECT_EQ(result.out, "The picture none.qim is 0 x 0 pixels: there is nothing to show\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "none.png"));
}

// An archive of one 65,535 x 1 picture and count pictures of 1 x 4,000.
Bytes LongPictures(int count) {
  // The wide picture has as many pixels as a picture may have, 65,535, in a single row; the tall
  // ones are a single column. At twice its size the first would be 131,070 pixels wide, far beyond
  // a sheet of 1,280.
  std::vector<ArchiveEntry> entries = {
      {"wide.qim", testsupport::EncodeQim(testsupport::SolidQim(65535, 1, 3))}};
  for (int i = 0; i < count; ++i) {
    entries.push_back({"tall" + std::to_string(i) + ".qim",
                       testsupport::EncodeQim(testsupport::SolidQim(1, 4000, 5))});
  }
  return testsupport::EncodeArchive(entries);
}

TEST(QpkSheet, ScalesDownPicturesWiderOrTallerThanARow) {
  TempDir dir;
  testsupport::WriteFile(dir / "x.qpk", LongPictures(17));
  const RunResult result = Qpk({"sheet", "x.qpk", "sheet.png"}, dir.path());
  EXPECT_EQ(result.exitCode, 0) << result.out;
  testsupport::RgbPicture sheet;
  ASSERT_TRUE(testsupport::ReadPng(dir / "sheet.png", sheet));
  // Only the bounds are checked, since the exact size depends on how the rows are filled: 18
  // pictures that fit once they are made smaller.
  EXPECT_LE(sheet.width, 1280);
  EXPECT_LE(sheet.height, 16384);
}

TEST(QpkSheet, RefusesASheetTallerThanItsBoundWithOneLine) {
  TempDir dir;
  testsupport::WriteFile(dir / "x.qpk", LongPictures(300));
  const RunResult result = Qpk({"sheet", "x.qpk", "sheet.png"}, dir.path());
  EXPECT_EQ(result.exitCode, 65);
  // The count in the message is the 300 tall pictures and the wide one. The height needed is left
  // out of the comparison, and the end of the line is checked separately. The refusal comes
  // without a file being made.
  EXPECT_EQ(result.out.rfind("Cannot lay out the sheet of x.qpk: its 301 pictures need 1280 x ", 0),
            0u)
      << result.out;
  EXPECT_NE(result.out.find("pixels, above the 16384 a side a sheet has\n"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir / "sheet.png"));
}

}  // namespace

namespace {

TEST(QpkPng, WritesThePictureToStandardOutputForADash) {
  TempDir dir;
  testsupport::WriteFile(dir / "x.qpk",
                         testsupport::EncodeArchive(
                             {{"a.qim", testsupport::EncodeQim(testsupport::SolidQim(3, 2, 7))}}));
  const RunResult png = Qpk({"png", "x.qpk", "a.qim", "-"}, dir.path());
  EXPECT_EQ(png.exitCode, 0);
  // The eight bytes are the signature that starts a PNG. Finding them at position 0 shows that no
  // message was printed before the picture, which would spoil it for a program that reads it from
  // a pipe. The output is then decoded as well, to show that it arrived whole.
  EXPECT_EQ(png.out.rfind("\x89PNG\r\n\x1a\n", 0), 0u);
  testsupport::WriteFile(dir / "out.png", png.out);
  testsupport::RgbPicture picture;
  ASSERT_TRUE(testsupport::ReadPng(dir / "out.png", picture));
  EXPECT_EQ(picture.width, 3);
  EXPECT_EQ(picture.height, 2);
  const RunResult sheet = Qpk({"sheet", "x.qpk", "-"}, dir.path());
  EXPECT_EQ(sheet.exitCode, 0);
  EXPECT_EQ(sheet.out.rfind("\x89PNG\r\n\x1a\n", 0), 0u);
  // The dash stands for standard output and may not be taken for a file's name.
  EXPECT_FALSE(std::filesystem::exists(dir / "-"));
}

// What a reader at the other end of a FIFO receives while qpk writes to it.
std::string ReadFifoWhile(const std::filesystem::path& fifo, const std::function<void()>& write) {
  std::string received;
  // The reader runs in a thread because opening a FIFO for reading waits until somebody opens it
  // for writing. It reads up to the end, which comes when the writer has closed it, and received
  // is not touched here before the join. write has to open the FIFO, or the join waits for ever.
  std::thread reader([&fifo, &received] {
    std::ifstream in(fifo, std::ios::binary);
    received.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  });
  write();
  reader.join();
  return received;
}

TEST(QpkOutputs, WriteAFifoAsItStandsWithOrWithoutForce) {
  TempDir dir;
  testsupport::WriteFile(
      dir / "x.qpk",
      testsupport::EncodeArchive({{"a.qim", testsupport::EncodeQim(testsupport::SolidQim(3, 2, 7))},
                                  {"c.txt", Data("charlie!")}}));
  const std::filesystem::path fifo = dir / "pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::vector<std::string> args;
    std::string starts;
  };
  const std::vector<Case> cases = {
      {{"png", "x.qpk", "a.qim", "pipe"}, "\x89PNG\r\n\x1a\n"},
      {{"png", "x.qpk", "a.qim", "pipe", "--force"}, "\x89PNG\r\n\x1a\n"},
      {{"sheet", "x.qpk", "pipe", "--force"}, "\x89PNG\r\n\x1a\n"},
  };
  for (const Case& c : cases) {
    RunResult run;
    const std::string received = ReadFifoWhile(fifo, [&] { run = Qpk(c.args, dir.path()); });
    EXPECT_EQ(run.exitCode, 0) << c.args[0] << " " << run.out;
    EXPECT_EQ(received.rfind(c.starts, 0), 0u) << c.args[0];
    // The name still has to be a FIFO afterwards: a file that was written beside it and renamed
    // over it would have passed the exit code's check while the reader got nothing. The first case
    // shows that a FIFO does not count as a taken name, as a file would without --force.
    EXPECT_TRUE(std::filesystem::is_fifo(fifo)) << c.args[0];
  }
  // An entry extracted over a FIFO of its name goes into it.
  const std::filesystem::path entry = dir / "c.txt";
  ASSERT_EQ(mkfifo(entry.c_str(), 0600), 0);
  RunResult run;
  const std::string received = ReadFifoWhile(entry, [&] {
    run = Qpk({"extract", "x.qpk", "c.txt", "--force"}, dir.path());
  });
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(received, "charlie!");
  EXPECT_TRUE(std::filesystem::is_fifo(entry));
}

}  // namespace
