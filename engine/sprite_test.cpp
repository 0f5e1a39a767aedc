/*
 * Plays short animations from archives written to a temporary directory and reads the screen
 * buffer to tell which frame was drawn. The fixture puts its own screen in BackBuffer before a
 * test loads anything, as the loaded frames take it for their target. Timing is checked as the
 * sequence of frames that successive draws show. Refused frame counts end the program, so they run
 * in a child process.
 */
#include "engine/sprite.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/int_to_str.h"
#include "pc/pc.h"
#include "testsupport/files.h"
#include "testsupport/fixtures.h"
#include "testsupport/process.h"

namespace engine {

namespace {

using testsupport::Qim;

struct Frame {
  uint16_t width = 1;
  uint16_t delay = 0;
};

// Frames prefix1.qim ... of one row each: frame n is coloured n, with 100 + n in the last column
// of a wider frame so that a mirrored draw shows.
class SpriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    screen_ = ScreenImage::Create();
    BackBuffer = screen_.get();
  }
  // BackBuffer does not own the screen, which goes with the fixture, so the pointer is cleared
  // first.
  void TearDown() override { BackBuffer = nullptr; }

  std::unique_ptr<Sprite> Load(const std::vector<Frame>& frames,
                               const std::string& prefix = "fig") {
    std::vector<testsupport::ArchiveEntry> entries;
    for (size_t i = 0; i < frames.size(); ++i) {
      const auto n = static_cast<uint8_t>(i + 1);
      Qim qim = testsupport::SolidQim(frames[i].width, 1, n, 0, frames[i].delay);
      if (frames[i].width > 1) qim.pixels.back() = static_cast<uint8_t>(100 + n);
      // The prefix is cut as Sprite::Load cuts it, so that a longer one still finds its entries.
      entries.push_back({prefix.substr(0, 9) + common::IntToStr(n) + ".qim", EncodeQim(qim)});
    }
    testsupport::WriteFile(path_, testsupport::EncodeArchive(entries));
    return Sprite::Load(path_, static_cast<uint16_t>(frames.size()), prefix);
  }

  // The frame each draw shows at the top left of the screen, 0 for none.
  std::vector<int> Shown(Sprite& sprite, int draws) {
    // The sprite is not rewound, so a second call carries on where the first left off.
    std::vector<int> shown;
    for (int i = 0; i < draws; ++i) {
      // Cleared before each draw; otherwise a hidden frame would leave the previous frame's colour
      // to be read.
      screen_->pixels[0] = 0;
      sprite.Draw();
      shown.push_back(screen_->pixels[0]);
    }
    return shown;
  }

  testsupport::TempDir dir_;
  std::string path_ = dir_ / "data.qpk";
  std::unique_ptr<ScreenImage> screen_;
};

struct AnimationCase {
  const char* what;
  std::vector<uint16_t> delays;
  bool looping;
  uint16_t loopStart;
  std::vector<int> shown;
};

TEST_F(SpriteTest, ShowsEveryFrameItReachesDelayPlusOneTimesAndFrameOneOnce) {
  // In the first case frame 1 starts with the counter at 0, so its delay of 2 is not used; frame 2
  // then holds two draws, frame 3 one, and the loop goes back to 2.
  const std::vector<AnimationCase> cases = {
      {"looping from frame 2", {2, 1, 0}, true, 2, {1, 2, 2, 3, 2, 2, 3, 2, 2, 3}},
      {"resting on the last frame", {0, 0, 0}, false, 1, {1, 2, 3, 3, 3, 3}},
      {"frame 1's own delay plays no part at first", {4, 0}, false, 1, {1, 2, 2}},
      {"a delay of 5 holds six draws", {0, 5, 0}, false, 1, {1, 2, 2, 2, 2, 2, 2, 3, 3}},
      {"looping from frame 1 cycles through all", {0, 1, 0}, true, 1, {1, 2, 2, 3, 1, 2, 2, 3, 1}},
      {"looping from the last frame rests there", {0, 0, 2}, true, 3, {1, 2, 3, 3, 3, 3, 3, 3}},
      {"one looping frame", {3}, true, 1, {1, 1, 1, 1, 1, 1}},
      {"one resting frame", {3}, false, 1, {1, 1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Frame> frames;
    for (uint16_t d : c.delays) frames.push_back({1, d});
    auto sprite = Load(frames);
    if (c.looping) sprite->EnableLooping();
    sprite->SetLoopStart(c.loopStart);
    EXPECT_EQ(Shown(*sprite, static_cast<int>(c.shown.size())), c.shown);
  }
}

TEST_F(SpriteTest, NewDelaysCountFromTheNextTimeAFrameIsReached) {
  auto sprite = Load({{1, 0}, {1, 3}, {1, 0}});
  sprite->EnableLooping();
  sprite->SetLoopStart(2);
  EXPECT_EQ(Shown(*sprite, 2), (std::vector<int>{1, 2}));
  sprite->SetAllDelays(0);
  // Frame 2 was entered with a delay of 3 and has shown once, so three draws remain before the new
  // 0 counts.
  EXPECT_EQ(Shown(*sprite, 6), (std::vector<int>{2, 2, 2, 3, 2, 3}));
  sprite->SetFrameDelay(3, 1);
  EXPECT_EQ(Shown(*sprite, 5), (std::vector<int>{2, 3, 3, 2, 3}));
}

TEST_F(SpriteTest, HiddenFramesKeepTheAnimationCounting) {
  auto sprite = Load({{1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}});
  EXPECT_EQ(Shown(*sprite, 1), (std::vector<int>{1}));
  sprite->HideAll();
  EXPECT_EQ(Shown(*sprite, 2), (std::vector<int>{0, 0}));
  sprite->ShowAll();
  // The two hidden draws passed frames 2 and 3, so frame 4 is next.
  EXPECT_EQ(Shown(*sprite, 3), (std::vector<int>{4, 5, 5}));
}

TEST_F(SpriteTest, DrawsMirroredByItsOwnFlagWhateverTheFramesFlags) {
  auto sprite = Load({{3, 0}, {3, 0}});
  // A plain draw must ignore this flag: the marked column stays at the right.
  sprite->Frame(1).ToggleMirror();
  sprite->Draw();
  EXPECT_EQ(std::vector<int>(screen_->pixels.get(), screen_->pixels.get() + 3),
            (std::vector<int>{1, 1, 101}));
  sprite->ToggleMirror();
  // Both flags are now set; were they combined, they would cancel and 102 would end up on the
  // right.
  sprite->Frame(2).ToggleMirror();
  sprite->Draw();
  EXPECT_EQ(std::vector<int>(screen_->pixels.get(), screen_->pixels.get() + 3),
            (std::vector<int>{102, 2, 2}));
}

TEST_F(SpriteTest, DrawsAtItsPositionWhichMovesWrappingIn16Bits) {
  auto sprite = Load({{2, 0}});
  sprite->MoveTo(10, 3);
  sprite->MoveBy(-4, 2);
  EXPECT_EQ(sprite->GetX(), 6);
  EXPECT_EQ(sprite->GetY(), 5);
  std::memset(screen_->pixels.get(), 0, screen_->size);
  sprite->Draw();
  EXPECT_EQ(screen_->pixels[5 * 320 + 6], 1);
  EXPECT_EQ(screen_->pixels[5 * 320 + 7], 101);
  EXPECT_EQ(sprite->Frame(1).GetX(), 6);
  sprite->MoveTo(32767, -32768);
  // 32767 + 1 is 32768, which reads as -32768 in 16 bits; -32768 - 1 wraps to 32767.
  sprite->MoveBy(1, -1);
  EXPECT_EQ(sprite->GetX(), -32768);
  EXPECT_EQ(sprite->GetY(), 32767);
}

TEST_F(SpriteTest, LoadsNumberedFramesWithoutPalettesUnderAPrefixCutToNineCharacters) {
  auto sprite = Load({{7, 4}, {3, 0}}, "abcdefghijk");
  EXPECT_EQ(sprite->count, 2);
  EXPECT_EQ(sprite->current, 1);
  EXPECT_EQ(sprite->Width(), 7);
  EXPECT_EQ(sprite->Frame(1).delay, 4);
  EXPECT_EQ(sprite->Frame(2).width, 3);
  // The name stops at nine characters, so the frame number that follows the prefix in the entry
  // name is not part of it.
  EXPECT_EQ(sprite->Frame(2).name, "abcdefghi");
  for (uint16_t n = 1; n <= 2; ++n) {
    EXPECT_EQ(sprite->Frame(n).palette, nullptr);
    EXPECT_EQ(sprite->Frame(n).target, screen_.get());
  }
}

void AsTerminalChild() {
  testsupport::ConsoleToStderr();
  pc::StartTerminal();
}

TEST_F(SpriteTest, RefusesAFrameTableOfNoFramesOrTooManyThroughQHeap) {
  testsupport::WriteFile(path_, testsupport::EncodeArchive({}));
  // With references of 4 bytes 16381 is the first count too large, 65524 bytes against 65520;
  // wider references exceed the limit too.
  for (const int count : {0, 16381, 65535}) {
    EXPECT_EXIT((AsTerminalChild(), Sprite::Load(path_, static_cast<uint16_t>(count), "fig")),
                ::testing::ExitedWithCode(0), ::testing::HasSubstr("QHeap - "))
        << count;
  }
}

}  // namespace

}  // namespace engine
