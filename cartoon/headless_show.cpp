#include "cartoon/headless_show.h"

#include <algorithm>
#include <optional>
#include <string>

#include "pc/pc.h"

namespace cartoon {

namespace {

// Draws after which the figure has shown every frame it ever shows from its present state: the
// rest of its present frame, then one round of all its frames at most (each held for its delay
// and one draw more), which passes every frame of its loop or brings it to rest on its last.
uint64_t DrawsToShowEveryFrame(const engine::Sprite& figure) {
  uint64_t draws = uint64_t{figure.delayCounter} + 1;
  for (uint16_t n = 1; n <= figure.count; ++n) draws += uint64_t{figure.Frame(n).delay} + 1;
  return draws;
}

}  // namespace

std::unique_ptr<Program> PlayHeadless(std::string_view archiveName,
                                      const std::function<void(const Program&)>& starting) {
  uint64_t keyTick = kClosingKeyTick;
  for (;;) {
    std::unique_ptr<Program> program = Program::Create(archiveName);
    if (starting) starting(*program);
    pc::EmulatedPcOptions screen;
    const std::string key = std::to_string(keyTick);
    screen.keys = "0:enter," + key + ":x," + key + ":enter";
    screen.echoToStdout = false;
    pc::StartEmulatedPc(screen);

    // The closing scene draws the four actors, each still, once the ts figure has swapped.
    uint64_t elapsed = 0;
    std::optional<uint64_t> enough;
    const Program& watched = *program;
    pc::AddTickObserver([&](const uint8_t*, const uint8_t*, uint32_t ticks) {
      elapsed += ticks;
      if (enough || watched.scene != Scene::kClosing || !watched.tsSwapped) return;
      uint64_t draws = 0;
      for (const engine::Sprite* actor :
           {watched.rdActor, watched.fsActor, watched.ppActor, watched.tsActor}) {
        draws = std::max(draws, DrawsToShowEveryFrame(*actor));
      }
      enough = elapsed + draws;
    });
    program->Run();
    if (enough && *enough <= keyTick) return program;
    // A closing scene not reached at all would need its key later still.
    keyTick = enough ? *enough : keyTick * 2;
  }
}

}  // namespace cartoon
