#include "cartoon/program.h"

#include <algorithm>
#include <array>

#include "common/random.h"
#include "engine/palette.h"
#include "pc/pc.h"

namespace cartoon {

namespace {

constexpr std::array<LoadStep, 6> kLoadOrder = {{
    {Loaded::kBackBuffer, kScreenPicture, "the back buffer"},
    {Loaded::kOpeningSceneBackground, kScreenPicture, "the opening background"},
    {Loaded::kCast, nullptr, "the cast"},
    {Loaded::kFlake, Snow::kFlakePicture, "the snowflake"},
    {Loaded::kFadeInSceneBackground, kFadeInBackground, "the fade-in background"},
    {Loaded::kClosingSceneBackground, kScreenPicture, "the closing background"},
}};
// Program::Load's steps: those up to the cast. The others are taken where the show reads them.
constexpr size_t kStartUpSteps = 3;
static_assert(kLoadOrder[kStartUpSteps - 1].what == Loaded::kCast);

}  // namespace

std::span<const LoadStep> LoadOrder() {
  return kLoadOrder;
}

std::unique_ptr<Program> Program::Create(std::string_view archiveName) {
  std::unique_ptr<Program> program(new Program());
  program->archiveName = archiveName;
  program->snow = Snow::Create();
  return program;
}

Program::~Program() {
  // A run that ended normally has freed everything in ShutDown; this covers a program object
  // dropped before that, in the same order.
  Background.reset();
  cast.reset();
  snow.reset();
  if (engine::BackBuffer == backBuffer.get()) engine::BackBuffer = nullptr;
  backBuffer.reset();
}

void Program::Run() {
  Load();
  pc::ConsoleReadLine();  // waits for Enter; the text is not used
  engine::SetGraphicsMode(false);
  PlaceOpening();
  // Background and BackBuffer both come from "back2.qim": this is the palette the fades change.
  const engine::Palette& opening = *Background->palette;
  engine::UploadPalette(opening.colors.get(), 0, std::min<uint16_t>(opening.count, 256));
  snow->SnowInit(archiveName);
  RunScenes();
  ShutDown();
}

void Program::Load() {
  pc::ConsoleWrite("Loading...");
  common::SetRandSeed(common::SeedFromTimeOfDay(pc::GetTimeOfDay()));
  FrameCounter = 0;
  for (const LoadStep& step : std::span(kLoadOrder).first(kStartUpSteps)) {
    switch (step.what) {
      case Loaded::kBackBuffer:
        // First of all pictures: every Image loaded later takes the BackBuffer as its target.
        backBuffer = engine::ScreenImage::LoadWithPalette(archiveName, step.entry);
        engine::BackBuffer = backBuffer.get();
        break;
      case Loaded::kOpeningSceneBackground:
        Background = engine::Image::LoadWithPalette(archiveName, step.entry);
        break;
      case Loaded::kCast:
        cast = Cast::Load(archiveName);
        break;
      case Loaded::kFlake:
      case Loaded::kFadeInSceneBackground:
      case Loaded::kClosingSceneBackground:
        break;
    }
  }
  pc::ConsoleWrite(" [OK]");
}

void Program::PlaceOpening() {
  Cast& c = *cast;
  runStep = 2;
  fsActor = c.fsst.get();
  c.fsst->ToggleMirror();
  c.fsst->MoveTo(140, 150);
  rdActor = c.rdfly.get();
  c.rdfly->ToggleMirror();
  c.rdfly->MoveTo(165, 100);
  angle = 0;
  tsActor = c.tsst.get();
  c.tsst->MoveTo(220, 150);
  ppActor = c.ppb.get();
  c.ppb->MoveTo(265, 125);
}

void Program::ShutDown() {
  // The key that ended the closing scene is the first key of this line.
  pc::ConsoleReadLine();
  snow->SnowDone();
  Background.reset();
  cast.reset();
  // Last: every other picture drew into it.
  engine::BackBuffer = nullptr;
  backBuffer.reset();
  engine::SetTextMode();
}

}  // namespace cartoon
