// Palette fades: one step per call on a Palette, uploaded to the DAC after every step.
#pragma once

#include <cstdint>

#include "engine/palette.h"

namespace engine {

// Changes every component by step within 0 .. 63 and uploads the palette; true when no component
// could take the whole step.
bool FadeStep(Palette& palette, int8_t step);
// Moves every component by step toward the target's, never past it, and uploads the palette;
// true when the palette equals the target. Palettes of different sizes: EngineError(6).
bool FadeToward(Palette& palette, const Palette& target, int8_t step);

}  // namespace engine
