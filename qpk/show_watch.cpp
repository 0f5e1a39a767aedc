#include "show_watch.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "cartoon/cast.h"
#include "cartoon/headless_show.h"
#include "cartoon/program.h"
#include "engine/image.h"
#include "pc/pc.h"

namespace qpk {

namespace {

std::vector<uint8_t> ColorsOf(const engine::Palette& palette) {
  const uint8_t* colors = palette.colors.get();
  return {colors, colors + size_t{palette.count} * 3};
}

// The picture whose palette a fade of this scene or of one before it went toward: from then on
// the DAC holds that palette once the fade is done. None before the first such fade.
std::optional<std::string> FadeTargetBy(cartoon::Scene scene) {
  std::optional<std::string> target;
  for (const cartoon::CastMember& member : cartoon::CastMembers()) {
    if (member.fadedIn && *member.fadedIn <= scene) target = member.entry;
  }
  return target;
}

}  // namespace

std::string PaletteName(const std::string& picture) {
  return picture.empty() ? "a fade" : picture + "'s";
}

std::map<std::string, EntryDraws> WatchShow(const std::string& path) {
  const cartoon::Program* program = nullptr;
  std::map<const engine::Image*, std::string> entries;   // the entry of every picture alive
  std::map<std::string, std::vector<uint8_t>> palettes;  // of the pictures loaded with one
  std::map<std::string, EntryDraws> draws;
  std::map<std::string, bool> steadySeen;

  engine::SetLoadHandler([&](const engine::Image& image, std::string_view entry) {
    entries[&image] = std::string(entry);
    if (image.palette) palettes[std::string(entry)] = ColorsOf(*image.palette);
  });
  engine::SetDrawHandler([&](const engine::Image& image, bool mirrored) {
    const auto found = entries.find(&image);
    if (found == entries.end() || engine::BackBuffer == nullptr || program == nullptr) return;
    const std::string& entry = found->second;
    const cartoon::Scene scene = program->scene;

    // Which picture's palette the DAC holds: the last fade's target once reached, or before any
    // fade the back buffer's.
    DacPalette dac{"", ColorsOf(*engine::BackBuffer->palette)};
    const std::optional<std::string> target = FadeTargetBy(scene);
    // Only that one: a fade on its way may pass another's palette.
    const std::string candidate = target.value_or(cartoon::kScreenPicture);
    const auto palette = palettes.find(candidate);
    if (palette != palettes.end() && palette->second == dac.colors) dac.picture = candidate;

    EntryDraws& drawn = draws[entry];
    if (drawn.scenes.empty() || drawn.scenes.back().scene != scene) {
      drawn.scenes.push_back({scene, 0, false, false, image.x, image.x, image.y, image.y, {}});
    }
    SceneDraws& here = drawn.scenes.back();
    ++here.draws;
    (mirrored ? here.mirrored : here.plain) = true;
    here.minX = std::min<int>(here.minX, image.x);
    here.maxX = std::max<int>(here.maxX, image.x);
    here.minY = std::min<int>(here.minY, image.y);
    here.maxY = std::max<int>(here.maxY, image.y);
    if (std::find(here.palettes.begin(), here.palettes.end(), dac.picture) == here.palettes.end()) {
      here.palettes.push_back(dac.picture);
    }
    if (!drawn.drawnPlain && !drawn.drawnMirrored) {
      drawn.plainFirst = !mirrored;
      drawn.shownIn = dac;
    }
    if (!mirrored && !drawn.drawnPlain) {
      drawn.firstX = image.x;
      drawn.firstY = image.y;
    }
    if (mirrored && !drawn.drawnMirrored) {
      drawn.firstMirroredX = image.x;
      drawn.firstMirroredY = image.y;
    }
    (mirrored ? drawn.drawnMirrored : drawn.drawnPlain) = true;
    bool& steady = steadySeen[entry];
    if (!steady && !dac.picture.empty()) {
      steady = true;
      drawn.shownIn = dac;
    }
  });
  // A second run of the show (see PlayHeadless) draws the same again from the start.
  cartoon::PlayHeadless(path, [&](const cartoon::Program& playing) {
    program = &playing;
    entries.clear();
    palettes.clear();
    draws.clear();
    steadySeen.clear();
  });
  engine::SetDrawHandler(nullptr);
  engine::SetLoadHandler(nullptr);
  pc::StartTerminal();
  return draws;
}

}  // namespace qpk
