// The whole show played inside the calling process on a headless PC on the virtual clock, for the
// programs and tests that watch the player at work: the art test and `qpk check`.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "cartoon/program.h"

namespace cartoon {

// The tick of the first run's key for the closing scene. The scenes before it last at most about
// 1710 ticks whatever the archive holds: every scene ends at a fixed frame or after a fade of at
// most 65 steps, the walk-in after at most 80 frames.
inline constexpr uint32_t kClosingKeyTick = 2000;

// Plays the show over the archive on a fresh headless PC on the virtual clock, without a copy of
// its console on standard output: Enter at once after loading, a key in the closing scene and
// Enter for the closing line. The key comes once every figure of the closing scene, standing
// still there, has shown every frame it will ever show: where the first run's key at
// kClosingKeyTick comes before that (frames of long delays), the show is played once more, the
// same on the virtual clock, with the key late enough. starting hears of each run's program
// before it runs; the program of the last run is returned, after its ShutDown. A failure of the
// player ends the process as it ends the cartoon. The caller starts the machine it wants next.
std::unique_ptr<Program> PlayHeadless(
    std::string_view archiveName, const std::function<void(const Program&)>& starting = nullptr);

}  // namespace cartoon
