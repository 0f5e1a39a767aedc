// The eight scenes of the show, in the order Program::RunScenes plays them.
#pragma once

#include <cstdint>

namespace cartoon {

enum class Scene : uint8_t {
  kOpening,
  kFadeIn,
  kSteps,
  kFlight,
  kWalkIn,
  kMessages,
  kFadeOut,
  kClosing,
};

// The scene as a line names it: "the opening scene", "the fade-in scene", ...
const char* SceneName(Scene scene);

}  // namespace cartoon
