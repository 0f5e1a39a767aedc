#include "cartoon/cast.h"

std::unique_ptr<Cast> Cast::Load() {
  std::unique_ptr<Cast> cast(new Cast());
  Cast& c = *cast;
  c.shpPic = Image::LoadWithPalette(kArchiveName, "shp.qim");
  c.fsrun = Sprite::Load(kArchiveName, 16, "fsrun_");
  c.fsst = Sprite::Load(kArchiveName, 5, "fsst_");
  c.fssl = Sprite::Load(kArchiveName, 2, "fssl_");
  c.rdfly = Sprite::Load(kArchiveName, 16, "rdfly_");
  c.rdsl = Sprite::Load(kArchiveName, 4, "rdsl_");
  c.tsst = Sprite::Load(kArchiveName, 19, "tsst_");
  c.tsbr = Sprite::Load(kArchiveName, 6, "tsbr_");
  c.ppw = Sprite::Load(kArchiveName, 11, "ppw_");
  c.ppb = Sprite::Load(kArchiveName, 12, "ppb_");
  c.ppst = Sprite::Load(kArchiveName, 6, "ppst_");
  c.ppsl = Sprite::Load(kArchiveName, 6, "ppsl_");
  c.pppar = Sprite::Load(kArchiveName, 12, "pppar_");
  c.cmd = Sprite::Load(kArchiveName, 2, "cmd_");
  c.bar = Sprite::Load(kArchiveName, 3, "bar_");
  c.cgr = Sprite::Load(kArchiveName, 9, "cgr_");
  c.smk = Sprite::Load(kArchiveName, 3, "smk_");
  c.warntimePic = Image::LoadWithPalette(kArchiveName, "warntime.qim");
  c.staplPic = Image::LoadWithPalette(kArchiveName, "stapl.qim");
  c.ifPic = Image::LoadWithPalette(kArchiveName, "if.qim");
  c.hnyPic = Image::LoadWithPalette(kArchiveName, "hny.qim");
  c.warnaiPic = Image::LoadWithPalette(kArchiveName, "warnai.qim");
  c.shicsPic = Image::LoadWithPalette(kArchiveName, "shics.qim");
  c.ApplySettings();
  return cast;
}

void Cast::ApplySettings() {
  // pppar and cgr do not loop: they come to rest on their last frame.
  for (Sprite* sprite :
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
  for (std::unique_ptr<Sprite>* sprite : {&fsrun, &fsst, &fssl, &rdfly, &rdsl, &tsst, &tsbr, &ppw,
                                          &ppb, &ppst, &ppsl, &pppar, &cmd, &bar, &cgr, &smk}) {
    sprite->reset();
  }
  for (std::unique_ptr<Image>* picture :
       {&warntimePic, &staplPic, &ifPic, &hnyPic, &warnaiPic, &shicsPic}) {
    picture->reset();
  }
}
