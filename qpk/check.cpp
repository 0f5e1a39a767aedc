/*
 * Compares an archive's entries with the loads and fades the show makes. CheckShow goes through
 * the loads in the show's order, keeps the pictures that decode, and then compares the palettes
 * that the fades join. ShowWarnings goes through the archive's entries instead and needs the draws
 * recorded from a played show, so its turn comes after CheckShow has found no problem. Both return
 * finished lines and leave the archive as it is.
 */
#include "check.h"

#include <map>
#include <set>

#include "base/vga.h"
#include "picture.h"
#include "show.h"

namespace qpk {

std::vector<std::string> CheckShow(const OpenArchive& archive) {
  const ArchiveScan& scan = archive.scan;
  std::vector<std::string> problems;
  // The lines already given. One picture can be judged under several keys below and fail in the
  // same words each time.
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
    // The key holds the demands as well as the name: an entry loaded first without and then with
    // its palette is judged twice, and a third load like either of them is passed over.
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
    const std::string problem = DecodeQim(EntryData(archive, *entry), qim);
    if (!problem.empty()) {
      add(picture + problem);
      // The picture stays out of loaded, so the fades below pass it over and its damage is not
      // followed by a complaint about its palette.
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
    // Counts pixels, not sides: 320 x 199 gives 63,680 and is refused, while 640 x 100 gives
    // 64,000 and passes here; ShowWarnings compares the sides. The product is taken in size_t so
    // that large sides cannot overflow an int.
    if (load.fillsScreen && size_t{qim.header.width} * qim.header.height < vga::kScreenBytes) {
      add(picture + std::to_string(qim.header.width) + " x " + std::to_string(qim.header.height) +
          " pixels cannot fill the 320 x 200 screen (" + load.member + ")");
    }
    // A picture judged under a second key may be here already; emplace then keeps the first copy.
    loaded.emplace(load.entry, std::move(qim));
  }

  for (const ShowFade& fade : ShowFades()) {
    const auto from = loaded.find(fade.from);
    const auto toward = loaded.find(fade.toward);
    // A picture that is missing or did not decode already has its line from the loop above.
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

std::vector<std::string> ShowWarnings(const OpenArchive& archive,
                                      const std::map<std::string, EntryDraws>& draws) {
  const ArchiveScan& scan = archive.scan;
  std::vector<std::string> warnings;
  std::map<std::string, std::string> members;  // what each entry the show reads is, for a line
  // For an entry loaded more than once, emplace keeps the text of the first load.
  for (const ShowLoad& load : ShowLoads()) members.emplace(load.entry, load.member);
  std::set<std::string> fadeTargets;
  for (const ShowFade& fade : ShowFades()) fadeTargets.insert(fade.toward);
  struct Others {
    // The index of this group's line in warnings. An index stays good while warnings grows, where
    // a reference to the string could be left dangling.
    size_t line = 0;
    std::string first, last;
    int count = 0;
  };
  std::map<std::string, Others> otherPalettes;  // by figure (or picture) and palette shown in
  // The order is the archive's, not the show's, so the warnings come in archive order too.
  for (const StoredEntry& entry : scan.entries) {
    if (!entry.Reachable()) continue;
    const auto member = members.find(entry.name);
    if (member == members.end()) {
      if (entry.name.size() == archive::kEntryNameMax) {
        warnings.push_back("Warning: the show does not read \"" + entry.name +
                           "\", whose name has the 12 characters an archive keeps: was it cut "
                           "from a longer one?");
      }
      continue;
    }
    QimPicture picture;
    // Passed over without a word, since CheckShow gives the line for a picture that does not
    // decode.
    if (!DecodeQim(EntryData(archive, entry), picture).empty()) continue;
    // Told by the wording of the load's member text, so a change of those words also changes which
    // pictures are measured here.
    const bool background = member->second.find("background") != std::string::npos ||
                            member->second == "the back buffer";
    if (background && (picture.header.width != vga::kScreenWidth ||
                       picture.header.height != vga::kScreenHeight)) {
      warnings.push_back("Warning: " + entry.name + " (" + member->second + ") is " +
                         std::to_string(picture.header.width) + " x " +
                         std::to_string(picture.header.height) +
                         " pixels; a background fills the 320 x 200 screen");
    }
    // A fade target's palette goes into the DAC itself; one on its way in a fade is no one's.
    const auto drawn = draws.find(entry.name);
    if (drawn == draws.end() || fadeTargets.contains(entry.name)) continue;
    const DacPalette& shown = drawn->second.shownIn;
    if (shown.picture.empty()) continue;
    std::vector<uint8_t> own = picture.palette;
    // The DAC keeps six bits of a component, so the picture's own palette is cut the same way
    // first: 70 becomes 6. Without this, palettes that look alike on the screen would count as
    // different.
    for (uint8_t& component : own) component &= vga::kDacComponentMax;
    std::vector<uint8_t> dac = shown.colors;
    // Only as many colours as the picture has are compared: for 16 colours, a DAC copy of 768
    // bytes is cut to 48. A shorter copy would be filled up with black.
    dac.resize(own.size(), 0);
    if (own == dac) continue;
    // The frames of one figure in one line.
    const std::string& what = member->second;
    const size_t figure = what.find(" of the figure ");
    // The text from " of the figure " on is what a figure's frames share, so they get one key; a
    // single picture uses its whole text. The palette's picture is part of the key, so frames
    // shown in different palettes get separate lines.
    const std::string key =
        (figure == std::string::npos ? what : what.substr(figure)) + "/" + shown.picture;
    Others& others = otherPalettes[key];
    size_t& lineAt = others.line;
    std::string& first = others.first;
    std::string& last = others.last;
    int& count = others.count;
    // The first frame reserves the line's place in warnings. Each later frame writes the line
    // again with the wider range and count, so it is complete after the last one without a second
    // pass.
    if (count == 0) {
      lineAt = warnings.size();
      warnings.emplace_back();
      first = entry.name;
    }
    last = entry.name;
    ++count;
    const std::string names = count == 1 ? first + " (" + what + ")"
                                         : first + " to " + last + " (" + std::to_string(count) +
                                               " frames" + what.substr(figure) + ")";
    warnings[lineAt] = "Warning: " + names +
                       (count == 1 ? " has a palette of its own" : " have palettes of their own") +
                       " other than " + PaletteName(shown.picture) + ", which the show shows " +
                       (count == 1 ? "it" : "them") +
                       " in: " + (count == 1 ? "it looks" : "they look") +
                       " otherwise in the show than in a drawing program";
  }
  return warnings;
}

}  // namespace qpk
