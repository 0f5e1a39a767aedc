#include "check.h"

#include <map>
#include <set>

#include "base/vga.h"
#include "picture.h"
#include "show.h"

namespace qpk {

namespace {

std::vector<uint8_t> EntryBytes(const std::vector<uint8_t>& bytes, const StoredEntry& entry) {
  const auto start = bytes.begin() + static_cast<std::ptrdiff_t>(entry.dataOffset);
  return {start, start + entry.size};
}

}  // namespace

std::vector<std::string> CheckShow(const std::vector<uint8_t>& bytes, const ArchiveScan& scan) {
  std::vector<std::string> problems;
  std::set<std::string> said;
  const auto add = [&problems, &said](const std::string& line) {
    if (said.insert(line).second) problems.push_back(line);
  };
  if (!scan.damage.empty()) add("The archive is damaged: " + scan.damage);

  std::map<std::string, std::string> fadeScene;  // fade targets: the scene that fades toward them
  for (const ShowFade& fade : ShowFades()) fadeScene.emplace(fade.toward, fade.where);

  std::map<std::string, QimPicture> loaded;  // the pictures that decode as the engine loads them
  std::set<std::string> judged;
  for (const ShowLoad& load : ShowLoads()) {
    // A picture loaded twice is judged by the stricter of its loads, once.
    const std::string key =
        load.entry + (load.fillsScreen ? "/screen" : "") + (load.withPalette ? "/palette" : "");
    if (!judged.insert(key).second) continue;
    const StoredEntry* entry = scan.Find(load.entry);
    if (entry == nullptr) {
      // Named once, with the first use the show would stop at.
      if (judged.insert(load.entry + "/missing").second) {
        add("Missing \"" + load.entry + "\": " + load.member +
            (scan.damage.empty() ? "" : " (not before the damage)"));
      }
      continue;
    }
    const std::string picture = "Damaged picture " + load.entry + ": ";
    QimPicture qim;
    const std::string problem = DecodeQim(EntryBytes(bytes, *entry), qim);
    if (!problem.empty()) {
      add(picture + problem);
      continue;
    }
    // Only a palette that a fade goes toward must hold DAC values; the others reach the DAC,
    // if ever, through its six bits.
    const auto fade = fadeScene.find(load.entry);
    if (load.withPalette && fade != fadeScene.end()) {
      const std::string component =
          engine::PaletteComponentProblem(qim.palette.data(), qim.header.colorCount);
      if (!component.empty()) {
        add(picture + component + " (" + fade->second + " fades toward it and would never end)");
      }
    }
    if (load.fillsScreen && size_t{qim.header.width} * qim.header.height < vga::kScreenBytes) {
      add(picture + std::to_string(qim.header.width) + " x " + std::to_string(qim.header.height) +
          " pixels cannot fill the 320 x 200 screen (" + load.member + ")");
    }
    loaded.emplace(load.entry, std::move(qim));
  }

  for (const ShowFade& fade : ShowFades()) {
    const auto from = loaded.find(fade.from);
    const auto toward = loaded.find(fade.toward);
    if (from == loaded.end() || toward == loaded.end()) continue;
    const uint16_t fromCount = from->second.header.colorCount;
    const uint16_t towardCount = toward->second.header.colorCount;
    if (fromCount != towardCount) {
      add("Palettes of different sizes: " + fade.where + " fades the palette of " + fade.from +
          " (" + std::to_string(fromCount) + " colours) toward that of " + fade.toward + " (" +
          std::to_string(towardCount) + " colours)");
    }
  }
  return problems;
}

}  // namespace qpk
