// The emulated PC with its parts: the tick observers, a window's keys and showings, and a recording
// completed however the program ends.
#include "emulated_pc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "host/display.h"
#include "pc/pc.h"
#include "pc_testing.h"

namespace {

using pc_testing::kNoon;
using pc_testing::StartHeadless;
using ::testing::ExitedWithCode;

TEST(TickObservers, SeeEachRunOfTicksInModeThirteenWithItsLength) {
  StartHeadless("9:enter");
  std::vector<std::pair<uint8_t, uint32_t>> runs;  // first pixel, ticks
  // The observer fills runs by reference, and the machine lives on after this test, so the id is
  // kept to take the observer off before runs goes out of scope.
  const int id =
      pc::AddTickObserver([&runs](const uint8_t* graphics, const uint8_t*, uint32_t ticks) {
        // Memory is passed as it stands when the run of ticks ends, so a pixel written just before
        // a wait labels that wait.
        runs.emplace_back(graphics[0], ticks);
      });
  pc::WaitForTick();  // text mode: not seen
  pc::SetVideoMode(pc::kGraphicsMode);
  pc::GraphicsMemory()[0] = 1;
  pc::WaitForTick();
  pc::GraphicsMemory()[0] = 2;
  pc::ReadKey();  // jumps from tick 2 to tick 9
  pc::RemoveTickObserver(id);
  pc::WaitForTick();
  // The key wait counts as one call of 9 - 2 = 7 ticks, not seven calls of 1; the waits in text
  // mode and after the removal add no entry.
  EXPECT_EQ(runs, (std::vector<std::pair<uint8_t, uint32_t>>{{1, 1}, {2, 7}}));
}

// A display that records what it is shown and types keys it was given.
class FakeDisplay : public host::Display {
 public:
  // The display is moved into the machine, so the test reads the number of showings through its
  // own counter.
  FakeDisplay(std::vector<uint16_t> keys, int pollsBeforeClose, int* shows)
      : keys_(std::move(keys)), pollsLeft_(pollsBeforeClose), shows_(shows) {}
  void Show(const host::ScreenState&) override { ++*shows_; }
  bool Poll(const std::function<void(uint16_t)>& pushKey) override {
    for (const uint16_t key : keys_) pushKey(key);
    // Cleared after the first poll, so that each key is typed only once.
    keys_.clear();
    // False means the window was closed: with pollsBeforeClose 3, two polls return true and the
    // third false.
    return --pollsLeft_ > 0;
  }
  void Sleep(int) override {}

 private:
  std::vector<uint16_t> keys_;
  int pollsLeft_;
  int* shows_;
};

class FakeRecorder : public host::Recorder {
 public:
  // Reports go to standard error because that is the stream EXPECT_EXIT matches.
  void AddFrame(const uint8_t*, const uint8_t*, uint32_t ticks) override {
    std::fprintf(stderr, "frame %u\n", ticks);
  }
  bool Finish() override {
    std::fprintf(stderr, "finished\n");
    // A false here would make pc::Exit turn code 0 into kCantCreat.
    return true;
  }
};

TEST(Window, KeysTypedInTheWindowReachTheBufferAndTheScreenIsShownInWaits) {
  int shows = 0;
  pc::detail::MachineSetup setup;
  setup.clock = pc::detail::MakeVirtualClock(kNoon);
  setup.echoToStdout = false;
  // No key is scripted, so the one ReadKey returns can only come from Poll; 1000 polls keep the
  // window open throughout.
  setup.display = std::make_unique<FakeDisplay>(std::vector<uint16_t>{0x1E61}, 1000, &shows);
  pc::detail::InstallEmulatedPc(std::move(setup));
  EXPECT_EQ(pc::ReadKey(), 0x1E61);
  const int before = shows;
  pc::WaitForTick();
  pc::GraphicsMemoryWritten();
  // One showing comes from the wait and one from GraphicsMemoryWritten.
  EXPECT_EQ(shows, before + 2);
}

TEST(WindowDeathTest, ClosingTheWindowCompletesTheRecordingAndEndsWithZero) {
  EXPECT_EXIT(
      {
        int shows = 0;
        pc::detail::MachineSetup setup;
        setup.clock = pc::detail::MakeVirtualClock(kNoon);
        setup.display = std::make_unique<FakeDisplay>(std::vector<uint16_t>{}, 3, &shows);
        setup.recorder = std::make_unique<FakeRecorder>();
        pc::detail::InstallEmulatedPc(std::move(setup));
        pc::SetVideoMode(pc::kGraphicsMode);
        for (;;) pc::WaitForTick();
      },
      ExitedWithCode(0), "frame 1\nframe 1\nfinished\n");
}

// Returning from main acts as std::exit does, so pc::Exit is never called here: the handler that
// InstallMachine registers finishes the recording.
TEST(RecordingDeathTest, AReturnFromMainCompletesTheRecording) {
  EXPECT_EXIT(
      {
        pc::detail::MachineSetup setup;
        setup.clock = pc::detail::MakeVirtualClock(kNoon);
        setup.recorder = std::make_unique<FakeRecorder>();
        pc::detail::InstallEmulatedPc(std::move(setup));
        std::exit(0);
      },
      ExitedWithCode(0), "finished");
}

}  // namespace
