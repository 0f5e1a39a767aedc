/*
 * Checks the flag that the fades return and the palette they leave, and in the first two tests
 * also the DAC as pc::Dac() shows it. PaletteOf turns a list of components into a palette; Of and
 * Dac bring the results back as lists to compare. The fixture starts the terminal before each of
 * its tests, while the death test does so inside its own statement.
 */
#include "engine/fades.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pc/pc.h"
#include "testsupport/fixtures.h"

namespace engine {

namespace {

using Components = std::vector<uint8_t>;

// The length must be a multiple of 3: the palette is sized by whole colours, but all the
// components are copied.
std::unique_ptr<Palette> PaletteOf(const Components& components) {
  auto palette = Palette::Create(static_cast<uint16_t>(components.size() / 3));
  std::memcpy(palette->colors.get(), components.data(), components.size());
  return palette;
}

Components Of(const Palette& palette) {
  return Components(palette.colors.get(), palette.colors.get() + palette.count * 3);
}

Components Dac(size_t colors) {
  return Components(pc::Dac(), pc::Dac() + colors * 3);
}

class Fades : public ::testing::Test {
 protected:
  void SetUp() override { pc::StartTerminal(); }
};

struct StepCase {
  const char* what;
  Components start;
  int8_t step;
  std::vector<std::pair<bool, Components>> calls;  // result and palette after each call
};

// Each case has two colours, hence Dac(2). In the case raised by 10, 60 and 54 would pass 63 and
// are held, while 53 lands on 63 exactly and counts as a whole step, so the result is false.
TEST_F(Fades, FadeStepHoldsComponentsWithin0To63AndIsDoneWhenNoneTookTheWholeStep) {
  const Components all63(6, 63), all0(6, 0);
  const std::vector<StepCase> cases = {
      {"all at 63 fading up", all63, 1, {{true, all63}}},
      {"all at 62 fading up", Components(6, 62), 1, {{false, all63}, {true, all63}}},
      {"1 fading down", {1, 0, 0, 0, 0, 0}, -1, {{false, all0}, {true, all0}}},
      {"held at 63 and raised by 10",
       {60, 50, 53, 54, 0, 63},
       10,
       {{false, {63, 60, 63, 63, 10, 63}}}},
      {"held at 0", {5, 10, 11, 63, 9, 0}, -10, {{false, {0, 0, 1, 53, 0, 0}}}},
      {"a step of 0 changes nothing", {0, 7, 63, 1, 2, 3}, 0, {{false, {0, 7, 63, 1, 2, 3}}}},
      {"the largest step up", {0, 1, 2, 3, 4, 63}, 127, {{true, all63}}},
      {"the largest step down", {63, 62, 0, 1, 2, 3}, -128, {{true, all0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // One palette serves all calls of a case, so the second call starts from what the first left.
    auto palette = PaletteOf(c.start);
    for (const auto& [done, after] : c.calls) {
      EXPECT_EQ(FadeStep(*palette, c.step), done);
      EXPECT_EQ(Of(*palette), after);
      EXPECT_EQ(Dac(2), after);
    }
  }
}

TEST_F(Fades, FadeTowardReachesAnyTargetFromWhiteWithin63CallsTheLastReturningTrue) {
  Components target(768);
  // 37 is odd, so the values run through all of 0 to 63 in every 64 components; the 0 at i = 0 is
  // what takes all 63 steps from white.
  for (size_t i = 0; i < target.size(); ++i) target[i] = static_cast<uint8_t>((i * 37) % 64);
  auto palette = PaletteOf(Components(768, 63));
  auto goal = PaletteOf(target);
  int calls = 0;
  bool done = false;
  // The bound of 100 keeps a fade that never reports its end from hanging the test; the count
  // below then fails.
  while (!done && calls < 100) {
    done = FadeToward(*palette, *goal, -1);
    ++calls;
    EXPECT_EQ(Dac(256), Of(*palette));
  }
  EXPECT_EQ(calls, 63);
  EXPECT_EQ(Of(*palette), target);
}

TEST_F(Fades, FadeTowardNeverPassesTheTargetNorMovesAgainstTheStep) {
  struct Case {
    const char* what;
    Components start, target;
    int8_t step;
    Components after;
    bool done;
  };
  const std::vector<Case> cases = {
      {"a large step down stops at the target", {5, 40, 9}, {0, 36, 9}, -8, {0, 36, 9}, true},
      {"a large step up stops at the target", {0, 30, 60}, {3, 36, 63}, 8, {3, 36, 63}, true},
      {"a step up leaves components above their target",
       {10, 0, 5},
       {4, 1, 5},
       1,
       {10, 1, 5},
       false},
      {"a step down leaves components below their target",
       {1, 20, 5},
       {4, 10, 5},
       -4,
       {1, 16, 5},
       false},
      {"a step of 0 moves nothing", {1, 2, 3}, {4, 5, 6}, 0, {1, 2, 3}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto palette = PaletteOf(c.start);
    auto goal = PaletteOf(c.target);
    EXPECT_EQ(FadeToward(*palette, *goal, c.step), c.done);
    EXPECT_EQ(Of(*palette), c.after);
  }
  auto palette = PaletteOf({10, 0, 5});
  auto goal = PaletteOf({4, 1, 5});
  // The first component is at 10, above its target of 4, and a step of 1 cannot lower it, so no
  // number of calls returns true.
  for (int i = 0; i < 100; ++i) EXPECT_FALSE(FadeToward(*palette, *goal, 1));
  EXPECT_EQ(Of(*palette), (Components{10, 1, 5}));
}

TEST(FadesDeathTest, FadeTowardAPaletteOfAnotherSizeEndsWithEngineError6) {
  auto palette = PaletteOf(Components(768, 1));
  auto goal = PaletteOf(Components(48, 1));
  // 256 colours against 16. The console goes to stderr first, because that is the stream
  // EXPECT_EXIT matches the message against.
  EXPECT_EXIT(
      {
        testsupport::ConsoleToStderr();
        pc::StartTerminal();
        FadeToward(*palette, *goal, 1);
      },
      ::testing::ExitedWithCode(6),
      ::testing::Eq(
          "Can't change one palette to another because both palettes has a different sizes\n"));
}

}  // namespace

}  // namespace engine
