#include "engine/qheap.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/display.h"
#include "platform/machine.h"
#include "platform/pc.h"

namespace engine {

namespace {

// The console goes to standard output; a death test sees standard error.
void AsTerminalChild() {
  std::fflush(stdout);
  dup2(STDERR_FILENO, STDOUT_FILENO);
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
  std::fprintf(stderr, "mode %d\n", pc::detail::CurrentScreen().mode);
}

// On the emulated PC without a window a key wait with no scripted key ends with code 124, so an
// end with code 0 shows that no key was awaited.
TEST(QHeap, EndsWithoutAKeyWaitAndInTheVideoModeItFound) {
  EXPECT_EXIT(
      {
        std::fflush(stdout);
        pc::ScreenOptions options;
        options.echoToStdout = false;
        pc::StartScreen(options);
        pc::SetVideoMode(pc::kGraphicsMode);
        std::atexit(ReportTheModeAtExit);
        AllocBlock(0);
      },
      ::testing::ExitedWithCode(0), ::testing::Eq("mode 19\n"));
}

}  // namespace

}  // namespace engine
