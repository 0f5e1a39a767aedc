/*
 * Flattens the player's load order and cast list into plain lists of pictures and fades. Both
 * functions read the player's tables anew on each call and keep nothing between calls.
 */
#include "show.h"

#include "cartoon/cast.h"
#include "cartoon/program.h"

namespace qpk {

std::vector<ShowLoad> ShowLoads() {
  std::vector<ShowLoad> loads;
  for (const cartoon::LoadStep& step : cartoon::LoadOrder()) {
    if (step.what != cartoon::Loaded::kCast) {
      // Each with its palette; the BackBuffer is the one that must fill the screen.
      loads.push_back({step.entry, step.legend, true, step.what == cartoon::Loaded::kBackBuffer});
      continue;
    }
    // The cast step expands in place, so its pictures stay between those of the steps around it.
    for (const cartoon::CastMember& member : cartoon::CastMembers()) {
      // No frames means one picture under the member's own entry, loaded with its palette; frames
      // load without theirs.
      if (member.frames == 0) {
        loads.push_back({member.entry, "the picture " + std::string(member.name), true, false});
        continue;
      }
      const std::vector<std::string> frames = cartoon::EntryNames(member);
      // Counted from 1 for the text: three names give frames 1 to 3, from frames[0] to frames[2].
      for (size_t n = 1; n <= frames.size(); ++n) {
        loads.push_back({frames[n - 1],
                         "frame " + std::to_string(n) + " of the figure " + member.name, false,
                         false});
      }
    }
  }
  return loads;
}

std::vector<ShowFade> ShowFades() {
  // The fades change the back buffer's palette.
  std::vector<ShowFade> fades;
  for (const cartoon::CastMember& member : cartoon::CastMembers()) {
    if (member.fadedIn) {
      fades.push_back({cartoon::kScreenPicture, member.entry, cartoon::SceneName(*member.fadedIn)});
    }
  }
  return fades;
}

}  // namespace qpk
