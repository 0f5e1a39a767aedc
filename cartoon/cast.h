// The cast: every picture and animated figure of the cartoon except the BackBuffer and the
// Background, loaded once at start-up from "data.qpk" and freed once at shut-down.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cartoon/scene.h"
#include "common/archive_name.h"
#include "engine/image.h"
#include "engine/sprite.h"

namespace cartoon {

using common::kArchiveName;

// A member of the cast as Cast::Load reads it from the archive: a figure's frames are the entries
// prefix + "1.qim" to prefix + frames + ".qim", read without their palettes; a single picture
// (frames 0) is the one entry of that name, read with its palette.
struct CastMember {
  const char* name;    // the member's name in the program
  const char* entry;   // a figure's prefix, or a single picture's entry
  uint16_t frames;     // 0 for a single picture
  const char* legend;  // who or what it is in the show, in one line
  // The scene that fades the screen's palette toward this single picture's: its palette must
  // then hold as many colours as the screen's, each component a DAC value.
  std::optional<Scene> fadedIn = std::nullopt;
};
// Every member in the order Cast::Load reads them.
std::span<const CastMember> CastMembers();

// A frame's wait set by the show: the number of draws it stays beyond the first.
struct FrameWait {
  uint16_t frame = 0;  // counted from 1; 0 for none
  uint16_t wait = 0;
};
// How Cast::Load sets up a figure once every member is loaded: whether it loops back to
// loopStart after its last frame or rests there, and the waits that replace those its entries
// carry (every frame's first, then single frames').
struct Animation {
  const char* member;  // the figure's name, as in CastMembers()
  bool loops = false;
  uint16_t loopStart = 1;
  std::optional<uint16_t> allWaits = std::nullopt;
  std::array<FrameWait, 2> frameWaits = {};
};
// The set-up of every figure, in the order of CastMembers().
std::span<const Animation> Animations();
// The set-up of the figure named member; null for a member that is no figure.
const Animation* AnimationOf(std::string_view member);
// The entries of a member: a figure's frames in order, or the single picture's one entry.
std::vector<std::string> EntryNames(const CastMember& member);

struct Cast {
  // Loads the members from the archive in their order (the single pictures with their palettes,
  // the figures' frames without) and applies the animation settings. A missing archive or entry
  // ends the program through the archive's error routine.
  static std::unique_ptr<Cast> Load(std::string_view archiveName = kArchiveName);
  // Frees shpPic, then the figures in load order, then the six message pictures.
  ~Cast();

  std::unique_ptr<engine::Image> shpPic;
  std::unique_ptr<engine::Sprite> fsrun;
  std::unique_ptr<engine::Sprite> fsst;
  std::unique_ptr<engine::Sprite> fssl;
  std::unique_ptr<engine::Sprite> rdfly;
  std::unique_ptr<engine::Sprite> rdsl;
  std::unique_ptr<engine::Sprite> tsst;
  std::unique_ptr<engine::Sprite> tsbr;
  std::unique_ptr<engine::Sprite> ppw;
  std::unique_ptr<engine::Sprite> ppb;
  std::unique_ptr<engine::Sprite> ppst;
  std::unique_ptr<engine::Sprite> ppsl;
  std::unique_ptr<engine::Sprite> pppar;
  std::unique_ptr<engine::Sprite> cmd;
  std::unique_ptr<engine::Sprite> bar;
  std::unique_ptr<engine::Sprite> cgr;
  std::unique_ptr<engine::Sprite> smk;
  std::unique_ptr<engine::Image> warntimePic;
  std::unique_ptr<engine::Image> staplPic;
  std::unique_ptr<engine::Image> ifPic;
  std::unique_ptr<engine::Image> hnyPic;
  std::unique_ptr<engine::Image> warnaiPic;
  std::unique_ptr<engine::Image> shicsPic;

 private:
  Cast() = default;
  void ApplySettings();
};

}  // namespace cartoon
