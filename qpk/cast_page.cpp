/*
 * Writes the Markdown page that tells a kit's maker what the show needs of its pictures. Members
 * turns the player's load order and cast into rows, and both the cast table and the table of
 * entries are made from those rows, so the two agree in order and wording. What was seen while the
 * show played comes in as a map from entry name to draws, and rows are matched to it by name.
 * Nothing is kept between calls: the rows are built anew for each table.
 */
#include "cast_page.h"

#include <algorithm>
#include <set>

#include "base/printable.h"
#include "base/vga.h"
#include "cartoon/cast.h"
#include "cartoon/program.h"
#include "picture.h"

namespace qpk {

namespace {

// One row of the table: a picture the show loads, or a figure of the cast.
struct Member {
  std::string entries;  // as the table shows them
  // The stored names without the backquotes, in the order CastPage numbers them as frames. At
  // least one is needed, since Members reads front() to find a picture it has already added.
  std::vector<std::string> names;
  std::string what;
  std::string loaded;
  // CastPage looks for the word "own" in this text to learn whether the wait stored in the picture
  // counts.
  std::string waits;
  bool background = false;  // fills the 320 x 200 screen
  std::string fadeScene;    // the scene that fades toward its palette, if any
};

// "steps" for the steps scene.
std::string ShortScene(cartoon::Scene scene) {
  std::string name = cartoon::SceneName(scene);
  if (name.rfind("the ", 0) == 0) name.erase(0, 4);
  const size_t scenePart = name.rfind(" scene");
  if (scenePart != std::string::npos) name.erase(scenePart);
  return name;
}

// Gives the common wait first, then the frames that differ from it, grouped by wait in rising
// order. With 2 for all, 9 for frames 3 and 5 and 4 for frame 7, the text is "2; frame 7: 4;
// frames 3 and 5: 9 (set by the show)".
std::string Waits(const cartoon::Animation& animation) {
  if (!animation.allWaits) return "each frame's own";
  std::string text = std::to_string(*animation.allWaits);
  std::string frames;
  std::set<uint16_t> waits;
  for (const cartoon::FrameWait& frame : animation.frameWaits) {
    // Frame 0 is passed over here and in the loop below alike. Were it skipped only there, a wait
    // held by frame 0 alone would leave numbers empty, and numbers[0] would read past its end.
    if (frame.frame == 0) continue;
    waits.insert(frame.wait);
  }
  for (const uint16_t wait : waits) {
    std::vector<std::string> numbers;
    for (const cartoon::FrameWait& frame : animation.frameWaits) {
      if (frame.frame != 0 && frame.wait == wait) numbers.push_back(std::to_string(frame.frame));
    }
    text += numbers.size() == 1 ? "; frame " + numbers[0] : "; frames " + numbers[0];
    // The last number is joined by "and", those between by commas: "3, 5 and 8".
    for (size_t i = 1; i < numbers.size(); ++i) {
      text += (i + 1 == numbers.size() ? " and " : ", ") + numbers[i];
    }
    text += ": " + std::to_string(wait);
  }
  return text + " (set by the show)";
}

// Follows the load order and, at the step that loads the cast, puts in the cast's pictures and
// figures one by one. The row order of both tables comes from here.
std::vector<Member> Members() {
  std::vector<Member> members;
  const auto add = [&members](const std::string& entry, const std::string& what, bool background) {
    // A picture loaded for a second use gets no second row: the new use is added to its text,
    // while the background flag and the loading text of the first load stay. The match is on a
    // row's first name.
    for (Member& member : members) {
      if (member.names.front() == entry) {
        member.what += "; " + what;
        return;
      }
    }
    Member member;
    member.entries = "`" + entry + "`";
    member.names = {entry};
    member.what = what;
    member.loaded = background ? "a picture with its palette, filling the 320 x 200 screen"
                               : "a picture with its palette";
    member.waits = "not used";
    member.background = background;
    members.push_back(member);
  };
  for (const cartoon::LoadStep& step : cartoon::LoadOrder()) {
    if (step.what != cartoon::Loaded::kCast) {
      // Outside the cast, every load but the flake counts as filling the screen.
      add(step.entry, step.legend, step.what != cartoon::Loaded::kFlake);
      continue;
    }
    for (const cartoon::CastMember& cast : cartoon::CastMembers()) {
      // A count of 0 frames marks a single picture, which is loaded with its palette and so goes
      // through add. A figure gets its row below, without a search for an earlier one.
      if (cast.frames == 0) {
        add(cast.entry, std::string(cast.legend) + " (" + cast.name + ")", false);
        if (cast.fadedIn) members.back().fadeScene = cartoon::SceneName(*cast.fadedIn);
        continue;
      }
      const cartoon::Animation* animation = cartoon::AnimationOf(cast.name);
      Member member;
      member.names = cartoon::EntryNames(cast);
      member.entries = "`" + member.names.front() + "` to `" + member.names.back() + "`";
      member.what = std::string(cast.legend) + " (" + cast.name + ")";
      member.loaded = "a figure of " + std::to_string(cast.frames) +
                      " frames, loaded without their palettes; " +
                      (animation->loops ? "loops from frame " + std::to_string(animation->loopStart)
                                        : std::string("rests on its last frame"));
      member.waits = Waits(*animation);
      members.push_back(member);
    }
  }
  return members;
}

// "steps (mirrored; shp.qim's)" for every scene that draws one of the names.
std::string Scenes(const Member& member, const std::map<std::string, EntryDraws>& draws) {
  struct Seen {
    bool plain = false, mirrored = false;
    std::vector<std::string> palettes;
  };
  // Keyed by scene, so the text lists scenes in the order of the Scene values, and the frames of a
  // figure drawn in one scene are gathered into one part.
  std::map<cartoon::Scene, Seen> scenes;
  for (const std::string& name : member.names) {
    const auto found = draws.find(name);
    if (found == draws.end()) continue;
    for (const SceneDraws& scene : found->second.scenes) {
      Seen& seen = scenes[scene.scene];
      seen.plain = seen.plain || scene.plain;
      seen.mirrored = seen.mirrored || scene.mirrored;
      for (const std::string& palette : scene.palettes) {
        // Searched by hand to keep the palettes in the order they were first met; a set would sort
        // them by name.
        if (std::find(seen.palettes.begin(), seen.palettes.end(), palette) == seen.palettes.end()) {
          seen.palettes.push_back(palette);
        }
      }
    }
  }
  if (scenes.empty()) return "not drawn";
  std::string text;
  for (const auto& [scene, seen] : scenes) {
    if (!text.empty()) text += "; ";
    text += ShortScene(scene) + " (" +
            (seen.plain && seen.mirrored ? "plain and mirrored"
             : seen.mirrored             ? "mirrored"
                                         : "plain") +
            ", in ";
    for (size_t i = 0; i < seen.palettes.size(); ++i) {
      if (i > 0) text += i + 1 == seen.palettes.size() ? " and " : ", ";
      text += PaletteName(seen.palettes[i]);
    }
    text += ")";
  }
  return text;
}

// Puts a backslash before each bar, since a bare one would end the cell and shift the columns
// after it: "a|b" becomes "a\|b".
std::string Cell(std::string text) {
  std::string out;
  for (const char c : text) out += c == '|' ? std::string("\\|") : std::string(1, c);
  return out;
}

// Gives the span of top-left corners in each scene, with a single number where both ends are the
// same, as in "x 0 to 40, y 12".
std::string Places(const EntryDraws& drawn) {
  std::string text;
  for (const SceneDraws& scene : drawn.scenes) {
    if (!text.empty()) text += "; ";
    const auto range = [](int low, int high) {
      return low == high ? std::to_string(low)
                         : std::to_string(low) + " to " + std::to_string(high);
    };
    text += ShortScene(scene.scene) + ": x " + range(scene.minX, scene.maxX) + ", y " +
            range(scene.minY, scene.maxY);
  }
  return text;
}

}  // namespace

std::string CastTable(const std::map<std::string, EntryDraws>& draws) {
  std::string text =
      "| Entries | What it is | How the show loads it | Waits | Scenes that draw it (how, in "
      "which palette) |\n| --- | --- | --- | --- | --- |\n";
  for (const Member& member : Members()) {
    text += "| " + Cell(member.entries) + " | " + Cell(member.what) + " | " + Cell(member.loaded) +
            " | " + Cell(member.waits) + " | " + Cell(Scenes(member, draws)) + " |\n";
  }
  return text;
}

std::string CastPage(const OpenArchive& archive, const std::map<std::string, EntryDraws>* draws,
                     const std::vector<std::string>& problems) {
  const std::map<std::string, EntryDraws> none;
  std::string page = "# What the show expects of every entry of " + base::Printable(archive.name) +
                     "\n\n"
                     "Made by `qpk kit` from the player's own tables (its cast, the set-up of "
                     "its figures and the pictures it loads) and from the show played through "
                     "over this archive.\n\n";
  if (draws == nullptr) {
    page +=
        "The show does not play this archive, so what it draws where is not told here. `qpk "
        "check` says:\n\n";
    for (const std::string& problem : problems) page += "- " + Cell(problem) + "\n";
    page += "\n";
  }
  page +=
      "## Every picture\n\n"
      "- A QIM picture of at most 65,535 pixels (width x height); IMGCONV gives it 256 colours.\n"
      "- The back buffer and the backgrounds (`back2.qim`, `back1.qim`) are 320 x 200 pixels.\n"
      "- Transparent (1): every pixel of the colour of the top-left pixel is left out, wherever it "
      "is; opaque (0): every pixel is drawn.\n"
      "- Wait: the number of draws a figure's frame stays on beyond the first, about 18.2 draws "
      "a second; the show sets most figures' waits itself (the table says which).\n"
      "- A figure is drawn at its place by its frames' top-left corners; mirrored, each row is "
      "drawn from right to left.\n"
      "- The show puts only palettes of `back2.qim`, `shp.qim` and `shics.qim` in the DAC: "
      "`back2.qim`'s at the start, `shp.qim`'s once the fade-in scene has faded toward it, "
      "`shics.qim`'s once the closing scene has. A picture shows in the palette of the DAC, "
      "whatever its own: give every picture the palette it is shown in (`show.gpl`), and the two "
      "fade targets palettes of as many colours as `back2.qim`'s, each component 0 to 63.\n\n"
      "## The cast\n\n" +
      CastTable(draws == nullptr ? none : *draws) +
      "\n## Every entry\n\n"
      "| Entry | Size | Wait | Transparent | Must | Drawn at (top-left corner) |\n"
      "| --- | --- | --- | --- | --- | --- |\n";
  // The names that already have a row. An entry shared by two members is described by the first of
  // them, and the set later tells which entries of the archive the show does not read.
  std::set<std::string> listed;
  for (const Member& member : Members()) {
    for (size_t n = 0; n < member.names.size(); ++n) {
      const std::string& name = member.names[n];
      if (!listed.insert(name).second) continue;
      // Null for a name the scan does not find; size then stays "missing", and the wait and
      // transparency stay empty.
      const StoredEntry* entry = archive.scan.Find(name);
      std::string size = "missing", wait = "", transparent = "";
      if (entry != nullptr) {
        QimPicture picture;
        // DecodeQim returns the reason for a failure, so an empty string means the header can be
        // used.
        if (DecodeQim(EntryData(archive, *entry), picture).empty()) {
          size =
              std::to_string(picture.header.width) + " x " + std::to_string(picture.header.height);
          wait = std::to_string(picture.header.delay);
          transparent = picture.header.transparent != 0 ? "yes" : "no";
        } else {
          size = "no QIM picture";
        }
      }
      std::string must = member.background ? "320 x 200" : "at most 65,535 pixels";
      if (!member.fadeScene.empty()) {
        must += "; 256 colours, each component 0 to 63: " + member.fadeScene + " fades toward it";
      }
      // The place in the list plus 1 is the frame's number, so n = 0 gives "frame 1".
      if (member.names.size() > 1) must = "frame " + std::to_string(n + 1) + "; " + must;
      // Waits writes "each frame's own" where the show sets no common wait; its other texts, and
      // "not used", do not contain "own". Rewording them can change the result here.
      const bool waitUsed = member.waits.find("own") != std::string::npos;
      // An empty wait belongs to an entry that is missing or did not decode, and gets no note.
      if (!wait.empty() && !waitUsed) wait += " (not used)";
      // "not drawn" is a finding of the played show. Without draws there is no such finding, so
      // the text becomes "not known" instead.
      std::string places = "not drawn";
      if (draws != nullptr) {
        const auto found = draws->find(name);
        if (found != draws->end()) places = Places(found->second);
      } else {
        places = "not known";
      }
      page += "| `" + Cell(name) + "` | " + size + " | " + Cell(wait) + " | " + transparent +
              " | " + Cell(must) + " | " + Cell(places) + " |\n";
    }
  }
  std::string others;
  for (const StoredEntry& entry : archive.scan.entries) {
    // Entries a reader cannot reach are left out. These names come from the archive and not from
    // the player's tables, so they pass through Printable before they are shown.
    if (entry.Reachable() && !listed.contains(entry.name)) {
      others += "- `" + Cell(base::Printable(entry.name)) + "`\n";
    }
  }
  if (!others.empty()) {
    page += "\n## Entries the show does not read\n\n" + others;
  }
  return page;
}

}  // namespace qpk
