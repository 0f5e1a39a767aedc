#include "cartoon/cast.h"

namespace cartoon {

const std::vector<CastMember>& CastMembers() {
  static const std::vector<CastMember> members = {
      {"shpPic", "shp.qim", 0},     {"fsrun", "fsrun_", 16},
      {"fsst", "fsst_", 5},         {"fssl", "fssl_", 2},
      {"rdfly", "rdfly_", 16},      {"rdsl", "rdsl_", 4},
      {"tsst", "tsst_", 19},        {"tsbr", "tsbr_", 6},
      {"ppw", "ppw_", 11},          {"ppb", "ppb_", 12},
      {"ppst", "ppst_", 6},         {"ppsl", "ppsl_", 6},
      {"pppar", "pppar_", 12},      {"cmd", "cmd_", 2},
      {"bar", "bar_", 3},           {"cgr", "cgr_", 9},
      {"smk", "smk_", 3},           {"warntimePic", "warntime.qim", 0},
      {"staplPic", "stapl.qim", 0}, {"ifPic", "if.qim", 0},
      {"hnyPic", "hny.qim", 0},     {"warnaiPic", "warnai.qim", 0},
      {"shicsPic", "shics.qim", 0},
  };
  return members;
}

std::unique_ptr<Cast> Cast::Load() {
  std::unique_ptr<Cast> cast(new Cast());
  Cast& c = *cast;
  c.shpPic = engine::Image::LoadWithPalette(kArchiveName, "shp.qim");
  c.fsrun = engine::Sprite::Load(kArchiveName, 16, "fsrun_");
  c.fsst = engine::Sprite::Load(kArchiveName, 5, "fsst_");
  c.fssl = engine::Sprite::Load(kArchiveName, 2, "fssl_");
  c.rdfly = engine::Sprite::Load(kArchiveName, 16, "rdfly_");
  c.rdsl = engine::Sprite::Load(kArchiveName, 4, "rdsl_");
  c.tsst = engine::Sprite::Load(kArchiveName, 19, "tsst_");
  c.tsbr = engine::Sprite::Load(kArchiveName, 6, "tsbr_");
  c.ppw = engine::Sprite::Load(kArchiveName, 11, "ppw_");
  c.ppb = engine::Sprite::Load(kArchiveName, 12, "ppb_");
  c.ppst = engine::Sprite::Load(kArchiveName, 6, "ppst_");
  c.ppsl = engine::Sprite::Load(kArchiveName, 6, "ppsl_");
  c.pppar = engine::Sprite::Load(kArchiveName, 12, "pppar_");
  c.cmd = engine::Sprite::Load(kArchiveName, 2, "cmd_");
  c.bar = engine::Sprite::Load(kArchiveName, 3, "bar_");
  c.cgr = engine::Sprite::Load(kArchiveName, 9, "cgr_");
  c.smk = engine::Sprite::Load(kArchiveName, 3, "smk_");
  c.warntimePic = engine::Image::LoadWithPalette(kArchiveName, "warntime.qim");
  c.staplPic = engine::Image::LoadWithPalette(kArchiveName, "stapl.qim");
  c.ifPic = engine::Image::LoadWithPalette(kArchiveName, "if.qim");
  c.hnyPic = engine::Image::LoadWithPalette(kArchiveName, "hny.qim");
  c.warnaiPic = engine::Image::LoadWithPalette(kArchiveName, "warnai.qim");
  c.shicsPic = engine::Image::LoadWithPalette(kArchiveName, "shics.qim");
  c.ApplySettings();
  return cast;
}

void Cast::ApplySettings() {
  // pppar and cgr do not loop: they come to rest on their last frame.
  for (engine::Sprite* sprite :
       {fsst.get(), fsrun.get(), fssl.get(), rdfly.get(), rdsl.get(), tsst.get(), tsbr.get(),
        ppw.get(), ppb.get(), ppsl.get(), ppst.get(), cmd.get(), bar.get(), smk.get()}) {
    sprite->EnableLooping();
  }
  // A delay for all frames first, so that the single frames set after it keep theirs. At the
  // tick rate of about 18.2 per second, a delay of 90 holds a frame about five seconds.
  fsst->SetAllDelays(2);
  fsst->SetFrameDelay(1, 90);
  fssl->SetAllDelays(18);
  rdsl->SetAllDelays(9);
  tsst->SetAllDelays(1);
  tsst->SetLoopStart(15);
  tsbr->SetAllDelays(2);
  ppst->SetAllDelays(2);
  ppst->SetFrameDelay(1, 90);
  ppsl->SetLoopStart(5);
  ppsl->SetAllDelays(3);
  ppsl->SetFrameDelay(5, 18);
  ppsl->SetFrameDelay(6, 18);
  pppar->SetAllDelays(2);
  cmd->SetAllDelays(15);
  bar->SetAllDelays(12);
  cgr->SetAllDelays(45);
  smk->SetAllDelays(1);
}

Cast::~Cast() {
  shpPic.reset();
  for (std::unique_ptr<engine::Sprite>* sprite :
       {&fsrun, &fsst, &fssl, &rdfly, &rdsl, &tsst, &tsbr, &ppw, &ppb, &ppst, &ppsl, &pppar, &cmd,
        &bar, &cgr, &smk}) {
    sprite->reset();
  }
  for (std::unique_ptr<engine::Image>* picture :
       {&warntimePic, &staplPic, &ifPic, &hnyPic, &warnaiPic, &shicsPic}) {
    picture->reset();
  }
}

}  // namespace cartoon
