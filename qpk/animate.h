// `qpk animate`: one figure of the show as an animated GIF, drawn as the show draws it.
#pragma once

#include <string>

#include "open_archive.h"

namespace qpk {

// Writes the figure's frames in order, each for as many ticks as the show holds it, over
// back2.qim's picture at the place where the show first draws it, plain and mirrored as the show
// draws it (one round each way, in the order of their first draws), in the palette the DAC holds
// when the show first draws it. Returns the exit code.
int AnimateFigure(const OpenArchive& archive, const std::string& figure, const std::string& output,
                  bool force);

}  // namespace qpk
