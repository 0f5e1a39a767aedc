#include "cartoon/cast.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "testsupport/fixtures.h"
#include "testsupport/process.h"
#include "testsupport/show_archive.h"

namespace cartoon {

namespace {

// Loads the cast from a colour-coded archive whose figure frames carry delay 7, into a blank
// back buffer.
class CastTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::ShowOptions options;
    for (const auto& figure : testsupport::ShowFigures()) {
      for (int n = 1; n <= figure.frames; ++n) {
        const std::string name = figure.prefix + std::to_string(n) + ".qim";
        testsupport::Qim frame = testsupport::SolidQim(4, 3, testsupport::ShowColor(name), 1, 7);
        options.replace[name] = frame;
      }
    }
    testsupport::WriteFile(dir_ / "data.qpk", testsupport::ShowArchive(options));
    screen_ = engine::ScreenImage::Create();
    engine::BackBuffer = screen_.get();
    cast_ = Cast::Load();
  }
  void TearDown() override {
    cast_.reset();
    engine::BackBuffer = nullptr;
  }

  testsupport::TempWorkDir dir_;
  std::unique_ptr<engine::ScreenImage> screen_;
  std::unique_ptr<Cast> cast_;
};

TEST_F(CastTest, SetsUpEveryFigureAsTheShowPlaysIt) {
  struct Case {
    const char* name;
    const engine::Sprite* sprite;
    uint16_t frames;
    bool looping;
    uint16_t loopStart;
    std::vector<uint16_t> delays;  // one per frame; a single value stands for all
  };
  const Cast& c = *cast_;
  const std::vector<Case> cases = {
      {"fsrun", c.fsrun.get(), 16, true, 1, {7}},
      {"fsst", c.fsst.get(), 5, true, 1, {90, 2, 2, 2, 2}},
      {"fssl", c.fssl.get(), 2, true, 1, {18}},
      {"rdfly", c.rdfly.get(), 16, true, 1, {7}},
      {"rdsl", c.rdsl.get(), 4, true, 1, {9}},
      {"tsst", c.tsst.get(), 19, true, 15, {1}},
      {"tsbr", c.tsbr.get(), 6, true, 1, {2}},
      {"ppw", c.ppw.get(), 11, true, 1, {7}},
      {"ppb", c.ppb.get(), 12, true, 1, {7}},
      {"ppst", c.ppst.get(), 6, true, 1, {90, 2, 2, 2, 2, 2}},
      {"ppsl", c.ppsl.get(), 6, true, 5, {3, 3, 3, 3, 18, 18}},
      {"pppar", c.pppar.get(), 12, false, 1, {2}},
      {"cmd", c.cmd.get(), 2, true, 1, {15}},
      {"bar", c.bar.get(), 3, true, 1, {12}},
      {"cgr", c.cgr.get(), 9, false, 1, {45}},
      {"smk", c.smk.get(), 3, true, 1, {1}},
  };
  for (const Case& k : cases) {
    ASSERT_NE(k.sprite, nullptr) << k.name;
    EXPECT_EQ(k.sprite->count, k.frames) << k.name;
    EXPECT_EQ(k.sprite->looping, k.looping) << k.name;
    EXPECT_EQ(k.sprite->loopStart, k.loopStart) << k.name;
    for (uint16_t n = 1; n <= k.sprite->count; ++n) {
      const uint16_t delay = k.delays.size() == 1 ? k.delays[0] : k.delays[n - 1];
      EXPECT_EQ(k.sprite->Frame(n).delay, delay) << k.name << " frame " << n;
      // Each frame comes from its own entry.
      EXPECT_EQ(k.sprite->Frame(n).pixels[1],
                testsupport::ShowColor(k.name + std::string("_") + std::to_string(n) + ".qim"))
          << k.name << " frame " << n;
    }
    EXPECT_FALSE(k.sprite->mirrored) << k.name;
  }
}

TEST_F(CastTest, LoadsTheSinglePicturesWithTheirPalettes) {
  const Cast& c = *cast_;
  const std::vector<std::pair<const char*, const engine::Image*>> pictures = {
      {"shp.qim", c.shpPic.get()},     {"warntime.qim", c.warntimePic.get()},
      {"stapl.qim", c.staplPic.get()}, {"if.qim", c.ifPic.get()},
      {"hny.qim", c.hnyPic.get()},     {"warnai.qim", c.warnaiPic.get()},
      {"shics.qim", c.shicsPic.get()},
  };
  for (const auto& [entry, picture] : pictures) {
    ASSERT_NE(picture, nullptr) << entry;
    EXPECT_EQ(picture->pixels[1], testsupport::ShowColor(entry)) << entry;
    ASSERT_NE(picture->palette, nullptr) << entry;
    EXPECT_EQ(picture->palette->count, 256) << entry;
    EXPECT_EQ(picture->target, engine::BackBuffer) << entry;
  }
}

// An archive of just the entries that CastMembers names, less the ones left out.
testsupport::Bytes MembersArchive(const std::string& leftOut) {
  std::vector<testsupport::ArchiveEntry> entries;
  for (const CastMember& member : CastMembers()) {
    for (const std::string& name : EntryNames(member)) {
      if (name != leftOut) {
        entries.push_back({name, testsupport::EncodeQim(testsupport::SolidQim(2, 2, 1))});
      }
    }
  }
  return testsupport::EncodeArchive(entries);
}

// Tools check an archive against CastMembers: it must name every entry Cast::Load reads, and no
// other.
TEST(CastMembers, NameExactlyTheEntriesThatCastLoadReads) {
  const testsupport::TempWorkDir dir;
  std::unique_ptr<engine::ScreenImage> screen = engine::ScreenImage::Create();
  engine::BackBuffer = screen.get();
  testsupport::WriteFile(dir / "data.qpk", MembersArchive(""));
  EXPECT_NE(Cast::Load(), nullptr);
  // The last entry of every member is needed: a frame count one too high would fail above, one
  // too low here.
  for (const CastMember& member : CastMembers()) {
    const std::string last = member.frames == 0
                                 ? std::string(member.entry)
                                 : member.entry + std::to_string(member.frames) + ".qim";
    testsupport::WriteFile(dir / "data.qpk", MembersArchive(last));
    // Exit code 5: the archive holds no entry of that name (its line goes to standard output).
    EXPECT_EXIT(Cast::Load(), ::testing::ExitedWithCode(5), "") << last;
  }
  engine::BackBuffer = nullptr;
}

// The list is what a checker of archives prints: every entry must fit an archive entry's 12
// characters and be the list's only one of its name, every legend one line of the text screen.
TEST(CastMembers, NameEntriesOnceEachWithinTwelveCharactersAndHaveALegendOfOneLine) {
  std::multiset<std::string> names;
  for (const CastMember& member : CastMembers()) {
    for (const std::string& name : EntryNames(member)) {
      EXPECT_LE(name.size(), 12u) << name;
      names.insert(name);
    }
    const std::string legend = member.legend;
    EXPECT_FALSE(legend.empty()) << member.name;
    EXPECT_EQ(legend.find('\n'), std::string::npos) << member.name;
    EXPECT_LE(legend.size(), 80u) << member.name;
  }
  for (const std::string& name : names) EXPECT_EQ(names.count(name), 1u) << name;
  EXPECT_EQ(names.size(), 139u);  // 132 frames and 7 single pictures
}

}  // namespace

}  // namespace cartoon
