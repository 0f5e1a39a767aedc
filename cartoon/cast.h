// The cast: every picture and animated figure of the cartoon except the BackBuffer and the
// Background, loaded once at start-up from "data.qpk" and freed once at shut-down.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/image.h"
#include "engine/sprite.h"

// The archive every picture of the show comes from, in the current directory.
inline constexpr const char* kArchiveName = "data.qpk";

struct Cast {
  // Loads the members in their order (the single pictures with their palettes, the figures'
  // frames without) and applies the animation settings. A missing archive or entry ends the
  // program through the archive's error routine.
  static std::unique_ptr<Cast> Load();
  // Frees shpPic, then the figures in load order, then the six message pictures.
  ~Cast();

  std::unique_ptr<Image> shpPic;
  std::unique_ptr<Sprite> fsrun;
  std::unique_ptr<Sprite> fsst;
  std::unique_ptr<Sprite> fssl;
  std::unique_ptr<Sprite> rdfly;
  std::unique_ptr<Sprite> rdsl;
  std::unique_ptr<Sprite> tsst;
  std::unique_ptr<Sprite> tsbr;
  std::unique_ptr<Sprite> ppw;
  std::unique_ptr<Sprite> ppb;
  std::unique_ptr<Sprite> ppst;
  std::unique_ptr<Sprite> ppsl;
  std::unique_ptr<Sprite> pppar;
  std::unique_ptr<Sprite> cmd;
  std::unique_ptr<Sprite> bar;
  std::unique_ptr<Sprite> cgr;
  std::unique_ptr<Sprite> smk;
  std::unique_ptr<Image> warntimePic;
  std::unique_ptr<Image> staplPic;
  std::unique_ptr<Image> ifPic;
  std::unique_ptr<Image> hnyPic;
  std::unique_ptr<Image> warnaiPic;
  std::unique_ptr<Image> shicsPic;

 private:
  Cast() = default;
  void ApplySettings();
};
