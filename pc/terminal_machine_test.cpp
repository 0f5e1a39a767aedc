// The terminal of the tools and the embedded one of a host that runs their units in its own
// process.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pc/pc.h"
#include "testsupport/process.h"

namespace {

using ::testing::ExitedWithCode;

// Checks console input and output in two settings: a child process with its own standard input,
// and an embedded terminal inside the test process. Starting a terminal replaces the machine of
// the whole process, so the embedded tests finish by calling StartTerminal to leave the ordinary
// one behind.
TEST(Terminal, ReadKeyReturnsAtOnceAtTheEndOfInputAndTakesOneByteOtherwise) {
  testsupport::RunOptions none;
  none.timeoutSeconds = 20;
  const auto closed = testsupport::Run(READ_KEY_PROBE, {}, none);
  EXPECT_FALSE(closed.timedOut);
  EXPECT_EQ(closed.exitCode, 0);
  EXPECT_EQ(closed.out, "waiting\nkey 0\n");
  testsupport::RunOptions typed;
  typed.closeStdin = false;
  typed.stdinText = "qw";
  typed.timeoutSeconds = 20;
  const auto piped = testsupport::Run(READ_KEY_PROBE, {}, typed);
  // The q key is scan code 10h above ASCII 71h, printed in decimal as 4209; the w typed after it
  // does not show.
  EXPECT_EQ(piped.out, "waiting\nkey " + std::to_string(0x1071) + "\n");
}

TEST(EmbeddedTerminal, ExitThrowsTheCodeWritesNothingAndReadsTheEndOfInput) {
  pc::StartEmbeddedTerminal();
  testing::internal::CaptureStdout();
  pc::ConsoleWriteLine("not shown");
  EXPECT_EQ(pc::ReadKey(), 0);
  EXPECT_EQ(pc::ConsoleReadLine(), "");
  const uint32_t before = pc::TickCounter();
  pc::WaitForTick();  // on the virtual clock: no sleep
  EXPECT_EQ(pc::TickCounter(), before + 1);
  for (const int code : {0, 65, 124}) {
    try {
      pc::Exit(code);
    } catch (const pc::ProgramEnded& ended) {
      EXPECT_EQ(ended.code, code);
    }
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  pc::StartTerminal();
}

TEST(EmbeddedTerminal, HandsEachLineTheConsoleWritesToTheHostThatAsksForThem) {
  std::vector<std::string> lines;
  // The lambda holds a reference to lines, so the embedded terminal must be replaced before lines
  // goes out of scope.
  pc::StartEmbeddedTerminal([&lines](std::string_view line) { lines.emplace_back(line); });
  testing::internal::CaptureStdout();
  pc::ConsoleWrite("Loading...");
  pc::ConsoleWriteLine(" [OK]");
  pc::ConsoleWriteLine("Wrong palette");
  pc::ConsoleWrite("never ended");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // Replaced before the check, so that the unended text would show up in lines if ending the
  // terminal handed it over.
  pc::StartTerminal();
  EXPECT_EQ(lines, (std::vector<std::string>{"Loading... [OK]", "Wrong palette"}));
}

TEST(TerminalDeathTest, ExitStillEndsTheProcessAfterAnEmbeddedTerminalIsReplaced) {
  pc::StartEmbeddedTerminal();
  pc::StartTerminal();
  // EXPECT_EXIT runs the call in a child process, where a thrown ProgramEnded would fail the test.
  EXPECT_EXIT(pc::Exit(7), ExitedWithCode(7), "");
}

}  // namespace
