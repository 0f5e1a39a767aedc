// The player's program: start-up, the eight scenes of the show, shut-down. All of the program's
// state lives in this object; only the BackBuffer reference is engine-wide.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "cartoon/cast.h"
#include "cartoon/scene.h"
#include "cartoon/snow.h"
#include "engine/image.h"
#include "engine/sprite.h"

namespace cartoon {

// The picture of the BackBuffer and of the opening and closing scenes' Background.
inline constexpr const char* kScreenPicture = "back2.qim";
// The Background from the fade-in scene to the fade-out.
inline constexpr const char* kFadeInBackground = "back1.qim";

// What the show reads from its archive, in the order it reads it.
enum class Loaded : uint8_t {
  kBackBuffer,              // Program::Load: the BackBuffer, first of all pictures
  kOpeningSceneBackground,  // Program::Load: the opening scene's Background
  kCast,                    // Program::Load: Cast::Load, the members in the order of CastMembers()
  kFlake,                   // Program::Run: Snow::SnowInit, the big flake
  kFadeInSceneBackground,   // the fade-in scene, in place of the opening Background
  kClosingSceneBackground,  // the closing scene, in place of the fade-in's
};
struct LoadStep {
  Loaded what;
  const char* entry;   // read with its palette; null for the cast, whose entries are its members'
  const char* legend;  // what it is in the show, for a line: "the back buffer"
};
// Every step of the show's reading, in its order; Program::Load takes the steps up to the cast.
std::span<const LoadStep> LoadOrder();

class Program {
 public:
  // The units' start-ups: every variable 0, false or null, the snow's big-flake countdown set.
  // Every picture comes from the archive named here; the cartoon's is "data.qpk".
  static std::unique_ptr<Program> Create(std::string_view archiveName = kArchiveName);
  ~Program();

  // From "Loading..." to text mode after the show; the caller then ends the program with exit
  // code 0. Failures end the program inside the routines of the engine and the archive.
  void Run();

  // The steps of Run, in its order.
  void Load();          // "Loading...", the seed, LoadOrder up to the cast, " [OK]"
  void PlaceOpening();  // the figures' places for the opening scene
  void RunScenes();     // the eight scenes; the key that ends the last stays in the buffer
  void ShutDown();      // the closing line, SnowDone, the cast freed, the BackBuffer last

  std::string archiveName;                          // the archive of every picture
  Scene scene = Scene::kOpening;                    // the scene playing, or the last one played
  int32_t FrameCounter = 0;                         // frames shown so far; never reset
  std::unique_ptr<engine::ScreenImage> backBuffer;  // what the engine-wide BackBuffer refers to
  std::unique_ptr<engine::Image> Background;
  std::unique_ptr<Cast> cast;
  std::unique_ptr<Snow> snow;

  // The actor slots: the Sprite that currently stands for each figure, not owned.
  engine::Sprite* fsActor = nullptr;
  engine::Sprite* rdActor = nullptr;
  engine::Sprite* tsActor = nullptr;
  engine::Sprite* ppActor = nullptr;
  int16_t runStep = 0;     // the fs figure's step while it runs: 2 or -2
  double angle = 0;        // the rd figure's flight angle, in radians
  bool halfTurn = false;   // the flight has passed the half turn in the current circuit
  bool fsLanded = false;   // the walk-in scene has swapped the fs figure to fssl
  bool rdLanded = false;   // the walk-in scene has swapped the rd figure to rdsl
  bool tsSwapped = false;  // the closing scene has swapped the ts figure to tsbr

 private:
  Program() = default;

  void OpeningScene();
  void FadeInScene();
  void StepsScene();
  void FlightScene();
  void WalkInScene();
  void MessagesScene();
  void FadeOutScene();
  void ClosingScene();

  // The flight scene's steps, in its order within a frame.
  void RunToAndFro();
  void FlyRound();
  void DrawUmbrella();

  void DrawFiguresAndProps();
  void ReplaceBackground(const char* entryName);
  void SnowAndPresent();
};

}  // namespace cartoon
