#include "engine/qheap.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "host/display.h"
#include "pc/pc.h"
#include "testsupport/fixtures.h"

namespace engine {

namespace {

void AsTerminalChild() {
  testsupport::ConsoleToStderr();
  pc::StartTerminal();
}

uint16_t SizeWord(const void* block) {
  uint16_t word = 0;
  std::memcpy(&word, static_cast<const uint8_t*>(block) - 2, 2);
  return word;
}

TEST(QHeap, ServesBlocksOf1To65520BytesWithTheirSizePlus2InTheWordBefore) {
  for (const uint32_t size : {1u, 2u, 100u, 65519u, 65520u}) {
    void* block = AllocBlock(size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(SizeWord(block), size + 2) << size;
    // Every byte is the caller's (the sanitizer build checks the bounds).
    std::memset(block, 0xA5, size);
    EXPECT_EQ(FreeBlock(block), nullptr);
  }
}

TEST(QHeap, AlignsBlocksForTheReferencesTheyHold) {
  void* block = AllocBlock(24);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignof(std::max_align_t), 0u);
  FreeBlock(block);
}

TEST(QHeap, RefusesEmptyAndOversizedRequestsWithItsLineAndExitCode0) {
  const std::string line =
      "QHeap - Не удалось создать буфер требуемого размера в динамической памяти\n";
  for (const uint32_t size : {0u, 65521u, 65536u, 0xFFFFFFFFu}) {
    EXPECT_EXIT((AsTerminalChild(), AllocBlock(size)), ::testing::ExitedWithCode(0),
                ::testing::Eq(line))
        << size;
  }
}

TEST(QHeap, WritesOnlyItsNameForCodesOtherThan0) {
  EXPECT_EXIT((AsTerminalChild(), QHeapError(7)), ::testing::ExitedWithCode(7),
              ::testing::Eq("QHeap - \n"));
}

void ReportTheModeAtExit() {
  std::fprintf(stderr, "mode %d\n", pc::Screen().mode);
}

// On the emulated PC without a window a key wait with no scripted key ends with code 124, so an
// end with code 0 shows that no key was awaited.
TEST(QHeap, EndsWithoutAKeyWaitAndInTheVideoModeItFound) {
  EXPECT_EXIT(
      {
        std::fflush(stdout);
        pc::EmulatedPcOptions options;
        options.echoToStdout = false;
        pc::StartEmulatedPc(options);
        pc::SetVideoMode(pc::kGraphicsMode);
        std::atexit(ReportTheModeAtExit);
        AllocBlock(0);
      },
      ::testing::ExitedWithCode(0), ::testing::Eq("mode 19\n"));
}

// Counts its constructions and destructions, and notes the order of the latter.
struct Tracked {
  static inline std::vector<int>* destroyed = nullptr;
  static inline int next = 0;
  int id = next++;
  ~Tracked() { destroyed->push_back(id); }
};

TEST(QHeapBlock, MakesItsValuesInOneBlockAndDestroysThemFirstToLastWhenItGoes) {
  std::vector<int> destroyed;
  Tracked::destroyed = &destroyed;
  Tracked::next = 0;
  {
    const QHeapBlock<Tracked> table(3);
    ASSERT_TRUE(table);
    EXPECT_EQ(SizeWord(table.get()), 3 * sizeof(Tracked) + 2);
    EXPECT_EQ(table[2].id, 2);
  }
  EXPECT_EQ(destroyed, (std::vector<int>{0, 1, 2}));
}

TEST(QHeapBlock, IsEmptyAfterResetOrAMoveAndGivesItsBlockBackOnce) {
  QHeapBlock<uint8_t> table(10);
  QHeapBlock<uint8_t> moved = std::move(table);
  EXPECT_FALSE(table);
  ASSERT_TRUE(moved);
  moved.reset();
  EXPECT_FALSE(moved);
  EXPECT_EQ(moved.get(), nullptr);
  moved.reset();  // the sanitizer build sees a second free
}

TEST(QHeapBlock, RefusesATableTooLargeForABlockRatherThanCuttingItsSize) {
  // 8192 references of 8 bytes are 65536 bytes: cut to 16 bits, 0.
  const std::string line =
      "QHeap - Не удалось создать буфер требуемого размера в динамической памяти\n";
  EXPECT_EXIT((AsTerminalChild(), QHeapBlock<uint64_t>(8192)), ::testing::ExitedWithCode(0),
              ::testing::Eq(line));
  EXPECT_EXIT((AsTerminalChild(), QHeapBlock<uint64_t>(0xFFFFFFFFu)), ::testing::ExitedWithCode(0),
              ::testing::Eq(line));
}

}  // namespace

}  // namespace engine
