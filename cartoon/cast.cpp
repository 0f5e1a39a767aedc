/*
 * Two constant tables drive how the show's pictures are loaded and set up: kCast pairs each
 * archive member with the Cast field that owns it, and kAnimations gives each figure its looping
 * and waits. Compile-time checks tie the tables together, so the loading code can use a row
 * without testing it at run time. Cast::Load walks kCast and fills the fields, then ApplySettings
 * walks it again and finds each figure's set-up by name. The destructor names the fields itself,
 * to fix the order of freeing.
 */
#include "cartoon/cast.h"

#include <array>
#include <string>

#include "common/int_to_str.h"

namespace cartoon {

namespace {

// Where Cast keeps a member: one of the two is set.
struct CastSlot {
  // A pointer to member names a field without an object, so one constant table serves whichever
  // Cast is being filled.
  std::unique_ptr<engine::Image> Cast::*picture;
  std::unique_ptr<engine::Sprite> Cast::*figure;
};
constexpr CastSlot Picture(std::unique_ptr<engine::Image> Cast::*picture) {
  return {picture, nullptr};
}
constexpr CastSlot Figure(std::unique_ptr<engine::Sprite> Cast::*figure) {
  return {nullptr, figure};
}

// A member of the cast beside the place Cast keeps it, in the order Cast::Load reads them.
struct CastRow {
  CastSlot slot;
  CastMember member;
};

// Too few rows for the stated size would leave zeroed ones, with frames 0 and no slot set, which
// SlotsMatchKinds refuses.
constexpr std::array<CastRow, 23> kCast = {{
    {Picture(&Cast::shpPic),
     {"shpPic", "shp.qim", 0, "the chestnut seller's cart in the town square", Scene::kFadeIn}},
    {Figure(&Cast::fsrun),
     {"fsrun", "fsrun_", 16, "the fox galloping to and fro under the bullfinch's flight"}},
    {Figure(&Cast::fsst),
     {"fsst", "fsst_", 5, "the fox standing, flicking its tail and an ear now and then"}},
    {Figure(&Cast::fssl),
     {"fssl", "fssl_", 2, "the fox lying in the snow after its run, blinking"}},
    {Figure(&Cast::rdfly),
     {"rdfly", "rdfly_", 16, "the bullfinch in flight, circling over the square"}},
    {Figure(&Cast::rdsl), {"rdsl", "rdsl_", 4, "the bullfinch perched on the fence rail"}},
    {Figure(&Cast::tsst),
     {"tsst", "tsst_", 19, "the snowman waking, smiling, tipping his hat and waving"}},
    {Figure(&Cast::tsbr),
     {"tsbr", "tsbr_", 6, "the snowman sweeping the garden path in the closing scene"}},
    {Figure(&Cast::ppw),
     {"ppw", "ppw_", 11, "the penguin in its red scarf waddling up to the clock board"}},
    {Figure(&Cast::ppb),
     {"ppb", "ppb_", 12, "the penguin hopping: in the garden, and again in the walk-in"}},
    {Figure(&Cast::ppst), {"ppst", "ppst_", 6, "the penguin standing by the board"}},
    {Figure(&Cast::ppsl),
     {"ppsl", "ppsl_", 6, "the penguin sitting down and dozing as the messages run"}},
    {Figure(&Cast::pppar),
     {"pppar", "pppar_", 12, "the penguin opening its umbrella, and closing it again"}},
    {Figure(&Cast::cmd), {"cmd", "cmd_", 2, "the clock board at 23:59, its colon blinking"}},
    {Figure(&Cast::bar), {"bar", "bar_", 3, "the banner across the top, its lights chasing round"}},
    {Figure(&Cast::cgr),
     {"cgr", "cgr_", 9, "the cart's chestnut roaster, the fire coming up under the pan"}},
    {Figure(&Cast::smk), {"smk", "smk_", 3, "the smoke rising from the roaster"}},
    {Picture(&Cast::warntimePic),
     {"warntimePic", "warntime.qim", 0, "\"One minute to midnight!\" on the clock board"}},
    {Picture(&Cast::staplPic),
     {"staplPic", "stapl.qim", 0, "\"Let it snow!\" on the board during the flight"}},
    {Picture(&Cast::ifPic), {"ifPic", "if.qim", 0, "\"Make a wish...\" on the board"}},
    {Picture(&Cast::hnyPic), {"hnyPic", "hny.qim", 0, "\"Happy New Year!\" on the board"}},
    {Picture(&Cast::warnaiPic),
     {"warnaiPic", "warnai.qim", 0, "\"Careful: icy path!\", blinking on the board"}},
    {Picture(&Cast::shicsPic),
     {"shicsPic", "shics.qim", 0,
      "\"Good night!\" on the board; the last scene fades to its palette", Scene::kClosing}},
}};

constexpr bool SlotsMatchKinds() {
  for (const CastRow& row : kCast) {
    // A row of 0 frames has to name an Image, and one with frames a Sprite: 16 frames in a Picture
    // slot gives false != true and stops the build. Otherwise Load would go through a null member
    // pointer.
    if ((row.member.frames == 0) != (row.slot.picture != nullptr)) return false;
    // A fade goes toward the palette of a picture loaded with its palette.
    if (row.member.fadedIn && row.member.frames != 0) return false;
  }
  return true;
}
static_assert(SlotsMatchKinds(),
              "every single picture of the cast goes into an Image, every figure into a Sprite");

// The members alone, for the tools that read the cast list.
constexpr auto kCastMembers = [] {
  std::array<CastMember, kCast.size()> members{};
  for (size_t i = 0; i < kCast.size(); ++i) members[i] = kCast[i].member;
  return members;
}();

// pppar and cgr do not loop: they come to rest on their last frame. fsrun, rdfly, ppw and ppb
// keep the waits of their entries. At the tick rate of about 18.2 per second, a wait of 90 holds
// a frame about five seconds.
constexpr std::array<Animation, 16> kAnimations = {{
    {"fsrun", true},
    {"fsst", true, 1, 2, {{{1, 90}}}},
    {"fssl", true, 1, 18},
    {"rdfly", true},
    {"rdsl", true, 1, 9},
    {"tsst", true, 15, 1},
    {"tsbr", true, 1, 2},
    {"ppw", true},
    {"ppb", true},
    {"ppst", true, 1, 2, {{{1, 90}}}},
    {"ppsl", true, 5, 3, {{{5, 18}, {6, 18}}}},
    {"pppar", false, 1, 2},
    {"cmd", true, 1, 15},
    {"bar", true, 1, 12},
    {"cgr", false, 1, 45},
    {"smk", true, 1, 1},
}};

// Walks both tables with an index that moves on only at figures: shpPic has 0 frames and is
// skipped, so fsrun is held against kAnimations[0] and fsst against kAnimations[1].
constexpr bool AnimationsFollowTheFigures() {
  size_t next = 0;
  for (const CastRow& row : kCast) {
    if (row.member.frames == 0) continue;
    // More figures than set-ups; leaving here also keeps the next line inside the array.
    if (next == kAnimations.size()) return false;
    if (std::string_view(kAnimations[next].member) != row.member.name) return false;
    ++next;
  }
  return next == kAnimations.size();
}
static_assert(AnimationsFollowTheFigures(), "every figure of the cast has its set-up, in order");

}  // namespace

std::span<const CastMember> CastMembers() {
  return kCastMembers;
}

std::span<const Animation> Animations() {
  return kAnimations;
}

// The result points into the constant table, so it is not the caller's to free.
const Animation* AnimationOf(std::string_view member) {
  for (const Animation& animation : kAnimations) {
    if (member == animation.member) return &animation;
  }
  return nullptr;
}

// A figure's frames count from 1 and get their extension here, while a picture's entry already
// carries it: smk_ with 3 frames gives smk_1.qim, smk_2.qim and smk_3.qim.
std::vector<std::string> EntryNames(const CastMember& member) {
  if (member.frames == 0) return {member.entry};
  std::vector<std::string> names;
  for (uint16_t n = 1; n <= member.frames; ++n) {
    names.push_back(member.entry + common::IntToStr(n) + ".qim");
  }
  return names;
}

std::unique_ptr<Cast> Cast::Load(std::string_view archiveName) {
  // std::make_unique could not reach the private constructor.
  std::unique_ptr<Cast> cast(new Cast());
  for (const auto& [slot, member] : kCast) {
    if (member.frames == 0) {
      auto& picture = (*cast).*slot.picture;
      picture = engine::Image::LoadWithPalette(archiveName, member.entry);
      // The fade-in scene fades toward shp's palette, the closing scene toward shics's.
      if (member.fadedIn) engine::CheckFadeTarget(*picture, member.entry);
    } else {
      (*cast).*slot.figure = engine::Sprite::Load(archiveName, member.frames, member.entry);
    }
  }
  // Has to follow the loop, because it dereferences the Sprite of every figure.
  cast->ApplySettings();
  return cast;
}

void Cast::ApplySettings() {
  for (const auto& [slot, member] : kCast) {
    const Animation* animation = AnimationOf(member.name);
    // Single pictures have no set-up, and their slot.figure is null, so they must leave before it
    // is used.
    if (animation == nullptr) continue;
    engine::Sprite& sprite = *((*this).*slot.figure);
    if (animation->loops) sprite.EnableLooping();
    sprite.SetLoopStart(animation->loopStart);
    // A wait for all frames first, so that the single frames set after it keep theirs.
    if (animation->allWaits) sprite.SetAllDelays(*animation->allWaits);
    // Places left unused hold frame 0 and are passed over. For ppsl the wait of 3 goes to all six
    // frames, then 18 to frames 5 and 6, which ends as 3, 3, 3, 3, 18, 18.
    for (const FrameWait& frameWait : animation->frameWaits) {
      if (frameWait.frame != 0) sprite.SetFrameDelay(frameWait.frame, frameWait.wait);
    }
  }
}

// Without these resets the fields would be destroyed in reverse order of declaration, shicsPic
// first.
Cast::~Cast() {
  shpPic.reset();
  // The list holds addresses because a unique_ptr cannot be copied into it.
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
