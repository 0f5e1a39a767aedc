#include "placement.h"

#include <map>
#include <memory>
#include <set>

#include "cartoon/headless_show.h"
#include "engine/image.h"
#include "pc/pc.h"
#include "show.h"

namespace qpk {

std::vector<std::string> OffScreenDraws(const std::string& path) {
  // What each entry is in the show, for the line: the first use named by the show's loads.
  std::map<std::string, std::string> members;
  for (const ShowLoad& load : ShowLoads()) members.emplace(load.entry, load.member);

  const cartoon::Program* program = nullptr;  // the run playing
  // The entry of every picture alive; a picture freed and another loaded at its address takes
  // its place here too.
  std::map<const engine::Image*, std::string> entries;
  uint32_t firstTick = 0;
  bool started = false;
  engine::SetLoadHandler([&](const engine::Image& image, std::string_view entry) {
    if (!started) {
      // The loads come at the machine's first tick, the opening scene's first frame with them.
      firstTick = pc::TickCounter();
      started = true;
    }
    entries[&image] = std::string(entry);
  });
  std::vector<std::string> lines;
  std::set<std::string> said;  // one line an entry: its first draw outside
  engine::SetOutOfTargetHandler([&](const engine::Image& image) {
    const auto found = entries.find(&image);
    const std::string entry = found == entries.end() ? image.name : found->second;
    if (!said.insert(entry).second) return;
    const auto member = members.find(entry);
    // One frame a tick on the virtual clock, the first at the first tick.
    const uint32_t frame = pc::TickCounter() - firstTick + 1;
    lines.push_back("Drawn partly outside the screen: " + entry +
                    (member == members.end() ? "" : " (" + member->second + ")") + ", " +
                    std::to_string(image.width) + " x " + std::to_string(image.height) +
                    " pixels at (" + std::to_string(image.x) + ", " + std::to_string(image.y) +
                    ") in " + cartoon::SceneName(program->scene) + ", from frame " +
                    std::to_string(frame) + " of the show");
  });
  // A second run of the show (see PlayHeadless) draws the same again first: its lines are said.
  cartoon::PlayHeadless(path, [&](const cartoon::Program& playing) {
    program = &playing;
    entries.clear();
    started = false;
  });
  engine::SetOutOfTargetHandler(nullptr);
  engine::SetLoadHandler(nullptr);
  pc::StartTerminal();
  return lines;
}

}  // namespace qpk
