// The whole show played inside the calling process on a headless PC on the virtual clock, for the
// programs and tests that watch the player at work: the art test and `qpk check`.
#pragma once

#include <cstdint>

#include "cartoon/program.h"

namespace cartoon {

// The tick of the key that ends the closing scene. The scenes before it last at most about 1710
// ticks whatever the archive holds (every scene ends at a fixed frame or after a fade of at most
// 65 steps, the walk-in after at most 80), so the closing scene runs more than 1200 frames with
// its figures still: every figure shows every frame it loops through there, as long as one round
// of its frames lasts fewer ticks than that.
inline constexpr uint32_t kClosingKeyTick = 3000;

// Starts a fresh headless PC on the virtual clock, without a copy of its console on standard
// output, and runs program through: Enter at once after loading, a key at kClosingKeyTick for the
// closing scene and Enter for the closing line. A failure of the player ends the process as it
// ends the cartoon. The caller starts the machine it wants for itself afterwards.
void PlayHeadless(Program& program);

}  // namespace cartoon
