#include "qpk/show.h"

#include "cartoon/cast.h"

namespace qpk {

namespace {

// The player's Program::Load reads the back buffer and the first background from this picture,
// its closing scene the background once more; the fades change the back buffer's palette.
constexpr const char* kScreenPicture = "back2.qim";
// The fade-in scene's background.
constexpr const char* kFadeInBackground = "back1.qim";
// Snow::SnowInit's picture of a flake.
constexpr const char* kFlakePicture = "flake.qim";

}  // namespace

std::vector<ShowLoad> ShowLoads() {
  std::vector<ShowLoad> loads;
  loads.push_back({kScreenPicture, "the back buffer", true, true});
  loads.push_back({kScreenPicture, "the opening background", true, false});
  for (const cartoon::CastMember& member : cartoon::CastMembers()) {
    if (member.frames == 0) {
      loads.push_back({member.entry, "the picture " + std::string(member.name), true, false});
      continue;
    }
    for (uint16_t n = 1; n <= member.frames; ++n) {
      loads.push_back({member.entry + std::to_string(n) + ".qim",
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
  return {
      {kScreenPicture, "shp.qim", "the fade-in scene"},
      {kScreenPicture, "shics.qim", "the closing scene"},
  };
}

}  // namespace qpk
