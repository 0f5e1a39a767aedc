// The eight scenes of the show. Each is a loop of frames: FrameCounter up by 1 (not in the
// walk-in scene), the Background and the scene's figures drawn into the BackBuffer, the snow,
// the copy to the screen, the wait for the next timer tick; each tests its end at its own place.
#include <cmath>
#include <numbers>

#include "base/vga.h"
#include "cartoon/program.h"
#include "cartoon/timing.h"
#include "engine/fades.h"

namespace cartoon {

namespace {

// The frames (values of FrameCounter) at which the scenes' events happen.
// The opening may end from the frame after this one, once its fade to white is done.
constexpr int32_t kOpeningFadeAfter = 126;
// The steps scene: the figures step toward each other, rd and fs right, pp left ...
constexpr int32_t kStepsWalkFirst = 253;
constexpr int32_t kStepsWalkLast = 280;
// ... then fs and pp stand still, each swapped for its standing Sprite.
constexpr int32_t kStepsStandStill = 281;
// warntimePic stands in the place of the clock board (cmd), which is hidden meanwhile.
constexpr int32_t kWarntimePicFirst = 341;
constexpr int32_t kWarntimePicLast = 399;
// The cart turns round, with its roaster and smoke ...
constexpr int32_t kCartTurns = 390;
// ... and is gone; the clock board shows again.
constexpr int32_t kCartGone = 410;
// The steps scene's last drawn frame; the next one ends it before drawing.
constexpr int32_t kStepsLast = 430;
// The flight scene: pppar is set back to its last frame here and played backward after it.
constexpr int32_t kUmbrellaFoldsAfter = 784;
// Played backward, pppar steps one frame down in every frame divisible by this: its last frame
// shows for two frames (785 and 786), each lower one for three.
constexpr int32_t kUmbrellaFoldFrames = 3;
// The flight scene's last frame; it is drawn, and the scene ends after the present.
constexpr int32_t kFlightLast = 820;
// The messages scene's pictures on the clock board, each from its first frame to the next one's.
constexpr int32_t kIfPicFirst = 822;
constexpr int32_t kHnyPicFirst = 1020;
constexpr int32_t kWarnaiPicFirst = 1160;
constexpr int32_t kShicsPicFirst = 1360;
// The messages scene's last frame; it is drawn, and the scene ends after the present.
constexpr int32_t kMessagesLast = 1500;
// warnaiPic blinks: off for the first 16 frames of every 30, on for the last 14.
constexpr int32_t kBlinkPeriod = 30;
constexpr int32_t kBlinkOnFrom = 16;

// Screen coordinates are signed 16-bit and wrap there.
inline int16_t Wrap16(int value) {
  return static_cast<int16_t>(value);
}

// The walk-in scene compares positions as unsigned 16-bit numbers: a figure left of column 0
// counts as far right.
inline uint16_t Unsigned16(int16_t value) {
  return static_cast<uint16_t>(value);
}

constexpr int kScreenWidth = vga::kScreenWidth;

// The flight: a circle of radius 70 around (135, 70), 0.05 radians per frame.
constexpr double kAngleStep = 0.05;
constexpr double kRadius = 70;
constexpr double kCentreX = 135;
constexpr double kCentreY = 70;

}  // namespace

const char* SceneName(Scene scene) {
  switch (scene) {
    case Scene::kOpening:
      return "the opening scene";
    case Scene::kFadeIn:
      return "the fade-in scene";
    case Scene::kSteps:
      return "the steps scene";
    case Scene::kFlight:
      return "the flight scene";
    case Scene::kWalkIn:
      return "the walk-in scene";
    case Scene::kMessages:
      return "the messages scene";
    case Scene::kFadeOut:
      return "the fade-out scene";
    case Scene::kClosing:
      return "the closing scene";
  }
  return "a scene";
}

void Program::RunScenes() {
  scene = Scene::kOpening;
  OpeningScene();
  scene = Scene::kFadeIn;
  FadeInScene();
  scene = Scene::kSteps;
  StepsScene();
  scene = Scene::kFlight;
  FlightScene();
  scene = Scene::kWalkIn;
  WalkInScene();
  scene = Scene::kMessages;
  MessagesScene();
  scene = Scene::kFadeOut;
  FadeOutScene();
  scene = Scene::kClosing;
  ClosingScene();
}

void Program::ReplaceBackground(const char* entryName) {
  // The old picture goes before the new one is loaded.
  Background.reset();
  Background = engine::Image::LoadWithPalette(archiveName, entryName);
}

void Program::SnowAndPresent() {
  snow->SnowStep();
  snow->SnowDraw(*backBuffer);
  backBuffer->Present();
}

void Program::OpeningScene() {
  for (;;) {
    ++FrameCounter;
    snow->SnowStep();  // falls unseen, so that it is spread out when it first shows
    Background->Draw();
    rdActor->Draw();
    fsActor->Draw();
    tsActor->Draw();
    ppActor->Draw();
    backBuffer->Present();
    if (FrameCounter > kOpeningFadeAfter && engine::FadeStep(*backBuffer->palette, 1)) return;
    WaitTicks(1);
  }
}

// The draws that the fade-in and the steps scenes share, after the background: the three figures,
// then shpPic and the props, in this order.
void Program::DrawFiguresAndProps() {
  Cast& c = *cast;
  rdActor->Draw();
  fsActor->Draw();
  ppActor->Draw();
  c.shpPic->Draw();
  c.cmd->Draw();
  c.bar->Draw();
  c.cgr->Draw();
  c.smk->Draw();
}

void Program::FadeInScene() {
  Cast& c = *cast;
  ReplaceBackground(kFadeInBackground);
  c.shpPic->SetPosition(80, 142);
  c.smk->MoveTo(80, 145);
  c.cgr->MoveTo(81, 163);
  c.cmd->MoveTo(39, 79);
  c.bar->MoveTo(96, 3);

  do {
    ++FrameCounter;
    Background->Draw();
    DrawFiguresAndProps();
    SnowAndPresent();
    WaitTicks(1);
  } while (!engine::FadeToward(*backBuffer->palette, *c.shpPic->palette, -1));
}

void Program::StepsScene() {
  Cast& c = *cast;
  c.ppw->MoveTo(ppActor->GetX(), ppActor->GetY());
  c.fsrun->MoveTo(fsActor->GetX(), Wrap16(fsActor->GetY() - 6));
  ppActor = c.ppw.get();
  fsActor = c.fsrun.get();
  c.fsrun->ToggleMirror();  // mirrored like fsst, which it stands in for
  ppActor->MoveTo(ppActor->GetX(), 146);
  c.warntimePic->SetPosition(39, 83);

  for (;;) {
    ++FrameCounter;
    if (FrameCounter >= kStepsWalkFirst && FrameCounter <= kStepsWalkLast) {
      rdActor->MoveBy(1, 0);
      ppActor->MoveBy(-1, 0);
      fsActor->MoveBy(1, 0);
    }
    if (FrameCounter == kStepsStandStill) {
      c.fsst->MoveTo(fsActor->GetX(), Wrap16(fsActor->GetY() + 6));
      fsActor = c.fsst.get();
      c.ppst->MoveTo(ppActor->GetX(), ppActor->GetY());
      ppActor = c.ppst.get();
    }
    if (FrameCounter == kCartTurns) {
      c.shpPic->ToggleMirror();
      c.smk->ToggleMirror();
      c.smk->MoveTo(122, 145);
      c.cgr->ToggleMirror();
      c.cgr->MoveTo(119, 163);
    }
    if (FrameCounter == kCartGone) {
      c.shpPic->Hide();
      c.smk->HideAll();
      c.cgr->HideAll();
      c.cmd->ShowAll();
    }
    if (FrameCounter > kStepsLast) return;  // this frame draws nothing and does not wait
    Background->Draw();
    if (FrameCounter >= kWarntimePicFirst && FrameCounter <= kWarntimePicLast) {
      c.warntimePic->Draw();
      c.cmd->HideAll();
    }
    // Hidden Sprites are drawn too: their animations go on unseen.
    DrawFiguresAndProps();
    SnowAndPresent();
    WaitTicks(1);
  }
}

void Program::FlightScene() {
  Cast& c = *cast;
  fsActor = c.fsrun.get();
  rdActor->ToggleMirror();
  c.pppar->MoveTo(ppActor->GetX(), Wrap16(ppActor->GetY() - 15));
  ppActor = c.pppar.get();
  c.staplPic->SetPosition(c.cmd->GetX(), c.cmd->GetY());

  for (;;) {
    ++FrameCounter;
    RunToAndFro();
    FlyRound();
    Background->Draw();
    c.bar->Draw();
    c.staplPic->Draw();
    DrawUmbrella();
    rdActor->Draw();
    fsActor->Draw();
    SnowAndPresent();
    if (FrameCounter > kFlightLast) return;
    WaitTicks(1);
  }
}

// The fs figure runs by runStep, turning where it would touch either edge.
void Program::RunToAndFro() {
  fsActor->x = Wrap16(fsActor->x + runStep);
  if (fsActor->x + fsActor->Width() >= kScreenWidth) {
    fsActor->x = Wrap16(fsActor->x - 1);
    runStep = Wrap16(-runStep);
    fsActor->ToggleMirror();
  }
  if (fsActor->x < 1) {
    fsActor->x = Wrap16(fsActor->x + 1);
    runStep = Wrap16(-runStep);
    fsActor->ToggleMirror();
  }
}

// The rd figure flies one step round the circle. It turns to face its way at the half turn and
// again at the full turn, where the angle starts over at one step rather than at 0.
void Program::FlyRound() {
  angle += kAngleStep;
  if (angle > 2 * std::numbers::pi) {
    angle = kAngleStep;
    rdActor->ToggleMirror();
    halfTurn = !halfTurn;
  }
  if (angle > std::numbers::pi && !halfTurn) {
    halfTurn = true;
    rdActor->ToggleMirror();
  }
  // Rounded to nearest, ties to even (the default rounding mode).
  rdActor->MoveTo(static_cast<int16_t>(std::nearbyint(std::cos(angle) * kRadius + kCentreX)),
                  static_cast<int16_t>(std::nearbyint(std::sin(angle) * kRadius + kCentreY)));
}

// The pp figure opens its umbrella (pppar played forward) and, near the scene's end, folds it.
// pppar does not loop: by then it rests on its last frame, and every frame Image stands at its
// position, so the frames are drawn backward one by one.
void Program::DrawUmbrella() {
  if (FrameCounter == kUmbrellaFoldsAfter) ppActor->current = 12;  // pppar's last frame
  if (FrameCounter > kUmbrellaFoldsAfter) {
    if (ppActor->current != 0) ppActor->Frame(ppActor->current).Draw();
    if (FrameCounter % kUmbrellaFoldFrames == 0) --ppActor->current;
  } else {
    ppActor->Draw();
  }
}

void Program::WalkInScene() {
  Cast& c = *cast;
  ppActor = c.ppb.get();
  c.ppb->current = 1;
  c.ppb->MoveTo(Wrap16(c.ppb->GetX() - 10), c.ppb->GetY());
  rdLanded = false;
  fsLanded = false;

  for (;;) {
    // The fs figure moves before its test and lands in the frame that brings it to 20 or
    // less; the rd figure moves after its test and lands one frame after reaching 60.
    if (Unsigned16(fsActor->GetX()) > 20) fsActor->MoveBy(runStep, 0);
    if (Unsigned16(fsActor->GetX()) <= 20) {
      if (!fsLanded) {
        c.fssl->MoveTo(fsActor->GetX(), Wrap16(fsActor->GetY() + 10));
        fsActor = c.fssl.get();
        c.fssl->ToggleMirror();
      }
      fsLanded = true;
    }
    if (Unsigned16(rdActor->GetX()) <= 60) {
      if (!rdLanded) {
        c.rdsl->MoveTo(rdActor->GetX(), Wrap16(rdActor->GetY() + 10));
        rdActor = c.rdsl.get();
      }
      rdLanded = true;
    }
    if (Unsigned16(rdActor->GetX()) > 60) rdActor->MoveBy(-2, 0);
    if (Unsigned16(ppActor->GetX()) > 100) ppActor->MoveBy(-2, 0);
    if (Unsigned16(ppActor->GetX()) <= 100) return;  // this frame draws nothing
    Background->Draw();
    c.bar->Draw();
    c.cmd->Draw();
    rdActor->Draw();
    fsActor->Draw();
    ppActor->Draw();
    SnowAndPresent();
    WaitTicks(1);
  }
}

void Program::MessagesScene() {
  Cast& c = *cast;
  c.ppsl->MoveTo(ppActor->GetX(), Wrap16(ppActor->GetY() + 19));
  ppActor = c.ppsl.get();
  const int16_t messageX = c.cmd->GetX();
  const int16_t messageY = c.cmd->GetY();
  c.ifPic->SetPosition(messageX, messageY);
  c.hnyPic->SetPosition(messageX, messageY);
  c.warnaiPic->SetPosition(messageX, messageY);
  c.shicsPic->SetPosition(Wrap16(messageX - 1), messageY);

  for (;;) {
    ++FrameCounter;
    Background->Draw();
    c.bar->Draw();
    if (FrameCounter >= kIfPicFirst && FrameCounter < kHnyPicFirst) {
      c.ifPic->Draw();
    } else if (FrameCounter >= kHnyPicFirst && FrameCounter < kWarnaiPicFirst) {
      c.hnyPic->Draw();
    } else if (FrameCounter >= kWarnaiPicFirst && FrameCounter < kShicsPicFirst) {
      if (FrameCounter % kBlinkPeriod >= kBlinkOnFrom) c.warnaiPic->Draw();
    } else if (FrameCounter >= kShicsPicFirst) {
      c.shicsPic->Draw();
    }
    rdActor->Draw();
    fsActor->Draw();
    ppActor->Draw();
    SnowAndPresent();
    if (FrameCounter > kMessagesLast) return;
    WaitTicks(1);
  }
}

void Program::FadeOutScene() {
  Cast& c = *cast;
  for (;;) {
    ++FrameCounter;
    Background->Draw();
    c.bar->Draw();
    rdActor->Draw();
    fsActor->Draw();
    ppActor->Draw();
    c.shicsPic->Draw();
    SnowAndPresent();
    if (engine::FadeStep(*backBuffer->palette, -1)) return;
    WaitTicks(1);
  }
}

void Program::ClosingScene() {
  Cast& c = *cast;
  tsActor->MoveTo(Wrap16(tsActor->GetX() - 20), tsActor->GetY());
  tsActor->Frame(1).SetPosition(Wrap16(tsActor->GetX() - 20), tsActor->GetY());
  ReplaceBackground(kScreenPicture);
  tsSwapped = false;

  for (;;) {
    ++FrameCounter;
    Background->Draw();
    rdActor->Draw();
    fsActor->Draw();
    ppActor->Draw();
    // Until the fade-in is done, the ts figure stands still on its first frame.
    if (tsSwapped) {
      tsActor->Draw();
    } else {
      tsActor->Frame(1).Draw();
    }
    backBuffer->Present();
    WaitTicks(1);
    if (!tsSwapped && engine::FadeToward(*backBuffer->palette, *c.shicsPic->palette, 1)) {
      tsSwapped = true;
      const engine::Image& still = tsActor->Frame(1);
      c.tsbr->MoveTo(still.GetX(), still.GetY());
      tsActor = c.tsbr.get();
    }
    if (KeyPressed()) return;  // the key stays in the buffer for the closing line read
  }
}

}  // namespace cartoon
