#include "show.h"

#include "cartoon/cast.h"
#include "cartoon/program.h"
#include "cartoon/snow.h"

namespace qpk {

// The player's Program::Load reads the back buffer and the first background from its screen
// picture, the cast, then Snow::SnowInit the flake; the fade-in scene loads its background, the
// closing scene the screen picture once more. The fades change the back buffer's palette.
using cartoon::kFadeInBackground;
using cartoon::kScreenPicture;
constexpr const char* kFlakePicture = cartoon::Snow::kFlakePicture;

std::vector<ShowLoad> ShowLoads() {
  std::vector<ShowLoad> loads;
  loads.push_back({kScreenPicture, "the back buffer", true, true});
  loads.push_back({kScreenPicture, "the opening background", true, false});
  for (const cartoon::CastMember& member : cartoon::CastMembers()) {
    if (member.frames == 0) {
      loads.push_back({member.entry, "the picture " + std::string(member.name), true, false});
      continue;
    }
    const std::vector<std::string> frames = cartoon::EntryNames(member);
    for (size_t n = 1; n <= frames.size(); ++n) {
      loads.push_back({frames[n - 1],
                       "frame " + std::to_string(n) + " of the figure " + member.name, false,
                       false});
    }
  }
  loads.push_back({kFlakePicture, "the snowflake", true, false});
  loads.push_back({kFadeInBackground, "the fade-in background", true, false});
  loads.push_back({kScreenPicture, "the closing background", true, false});
  return loads;
}

std::vector<ShowFade> ShowFades() {
  std::vector<ShowFade> fades;
  for (const cartoon::CastMember& member : cartoon::CastMembers()) {
    if (member.fadedIn) {
      fades.push_back({kScreenPicture, member.entry, cartoon::SceneName(*member.fadedIn)});
    }
  }
  return fades;
}

}  // namespace qpk
