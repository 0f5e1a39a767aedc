/*
 * Turns one figure of the show into an animated GIF. AnimateFigure finds the cast member, has the
 * show checked and watched over the given archive, and takes from the recorded draws where, which
 * way round and in which palette the figure appears. It then draws the frames with the engine over
 * the background picture, and pairs each finished screen with a wait in timer ticks. Encoding
 * comes last, because a frame is encoded against the screen before it and its delay depends on the
 * ticks already spent.
 */
#include "animate.h"

#include <cstring>

#include "base/exit_codes.h"
#include "base/printable.h"
#include "base/timer.h"
#include "cartoon/cast.h"
#include "cartoon/program.h"
#include "check.h"
#include "engine/image.h"
#include "host/record/gif_encoder.h"
#include "output_file.h"
#include "pc/pc.h"
#include "picture.h"
#include "show_watch.h"

namespace qpk {

namespace {

void Say(const std::string& line) {
  pc::ConsoleWriteLine(line);
}

// A figure answers to its cast name or to its entry prefix, and the first match wins. Members
// without frames are passed over, so asking for one gives null, just as an unknown name does.
const cartoon::CastMember* FigureNamed(std::string_view name) {
  for (const cartoon::CastMember& member : cartoon::CastMembers()) {
    if (member.frames == 0) continue;
    const std::string_view prefix = member.entry;
    if (name == member.name || name == prefix) return &member;
  }
  return nullptr;
}

// The wait the show gives frame n: its own, or the one the show's set-up puts in its place.
uint16_t ShowWait(const cartoon::CastMember& member, uint16_t n, uint16_t own) {
  const cartoon::Animation* animation = cartoon::AnimationOf(member.name);
  uint16_t wait = own;
  if (animation == nullptr) return wait;
  // Later settings win: the frame's own wait gives way to allWaits, and that to an entry for this
  // very frame. With an own wait of 5, allWaits 3 and a frameWait of 9 for frame 2, frame 2 gets 9
  // and the others 3.
  if (animation->allWaits) wait = *animation->allWaits;
  for (const cartoon::FrameWait& frameWait : animation->frameWaits) {
    if (frameWait.frame == n) wait = frameWait.wait;
  }
  return wait;
}

// Centiseconds from the start after ticks of the BIOS timer, rounded: the delays of a GIF add up
// to the show's time.
int64_t Centiseconds(uint64_t ticks) {
  // Multiplying before dividing keeps the fraction, and adding half of kTimerHz makes the integer
  // division round to nearest instead of down.
  const uint64_t scaled = ticks * 100 * timer::kTimerDivisor;
  return static_cast<int64_t>((scaled + timer::kTimerHz / 2) / timer::kTimerHz);
}

}  // namespace

int AnimateFigure(const OpenArchive& archive, const std::string& figure, const std::string& output,
                  bool force) {
  const cartoon::CastMember* member = FigureNamed(figure);
  if (member == nullptr) {
    std::string names;
    for (const cartoon::CastMember& cast : cartoon::CastMembers()) {
      // The same test on frames as in FigureNamed, so that the list offers only names it would
      // accept.
      if (cast.frames != 0) names += std::string(names.empty() ? "" : ", ") + cast.name;
    }
    Say("There is no figure " + base::Quoted(figure) + " in the show; its figures are " + names);
    return exit_codes::kNoInput;
  }
  const std::vector<std::string> problems = CheckShow(archive);
  // A name of more than 255 bytes is turned down even when CheckShow finds nothing; then only the
  // closing line is printed.
  if (!problems.empty() || archive.name.size() > 255) {
    for (const std::string& problem : problems) Say(problem);
    Say("The show does not play " + archive.name + ": " + member->name + " is drawn nowhere");
    return exit_codes::kDataErr;
  }
  const std::map<std::string, EntryDraws> draws = WatchShow(archive.name);
  const std::vector<std::string> frames = cartoon::EntryNames(*member);

  // The ways the show draws the figure, in the order of their first draws, each at the place of
  // the first frame drawn that way; the palette of the first frame drawn.
  struct Way {
    bool mirrored;
    int x, y;
  };
  std::vector<Way> ways;
  const EntryDraws* first = nullptr;
  for (const std::string& frame : frames) {
    const auto found = draws.find(frame);
    // A frame the show never draws has no say in place or palette, but it still gets its screen in
    // the GIF below.
    if (found == draws.end()) continue;
    const EntryDraws& drawn = found->second;
    if (first == nullptr) first = &drawn;
    const auto has = [&ways](bool mirrored) {
      // Only the direction is compared, not the place: the first frame drawn in a direction fixes
      // the place for the whole round, and ways can hold two elements at most.
      for (const Way& way : ways) {
        if (way.mirrored == mirrored) return true;
      }
      return false;
    };
    const Way plain{false, drawn.firstX, drawn.firstY};
    const Way mirrored{true, drawn.firstMirroredX, drawn.firstMirroredY};
    // Both candidates are tried in the order this frame was drawn in; the test below drops a
    // direction that was not drawn, whose coordinates would mean nothing.
    for (const Way& way :
         drawn.plainFirst ? std::vector<Way>{plain, mirrored} : std::vector<Way>{mirrored, plain}) {
      if ((way.mirrored ? drawn.drawnMirrored : drawn.drawnPlain) && !has(way.mirrored)) {
        ways.push_back(way);
      }
    }
  }
  if (first == nullptr) {
    Say("The show never draws " + std::string(member->name) + " over " + archive.name);
    return exit_codes::kDataErr;
  }

  QimPicture screen;
  // Find's result is used without a test for null, which relies on the early return above for a
  // show that CheckShow finds problems in.
  DecodeQim(EntryData(archive, *archive.scan.Find(cartoon::kScreenPicture)), screen);
  std::vector<QimPicture> pictures(frames.size());
  for (size_t n = 0; n < frames.size(); ++n) {
    DecodeQim(EntryData(archive, *archive.scan.Find(frames[n])), pictures[n]);
  }

  // Each frame drawn by the engine itself into a screen of back2.qim's pixels.
  std::vector<uint8_t> dac(256 * 3, 0);
  const std::vector<uint8_t>& shown = first->shownIn.colors;
  // A palette shorter than 768 bytes leaves the remaining colours at the zeros dac was filled
  // with; a longer one is cut.
  std::memcpy(dac.data(), shown.data(), std::min(dac.size(), shown.size()));
  const host::record::Colors colors = host::record::ColorsOfDac(dac.data());
  // Kept so that the engine's global can be put back once the drawing is done, whatever it points
  // to in between.
  engine::ScreenImage* const backBuffer = engine::BackBuffer;
  const std::unique_ptr<engine::ScreenImage> target = engine::ScreenImage::Create();
  std::vector<host::record::Picture> screens;
  std::vector<uint16_t> waits;
  for (const Way& way : ways) {
    for (size_t n = 0; n < frames.size(); ++n) {
      // The background is copied afresh for each frame; otherwise the figure's earlier frames
      // would stay visible under the later ones.
      std::memcpy(target->pixels.get(), screen.pixels.data(), vga::kScreenBytes);
      const QimPicture& picture = pictures[n];
      const std::unique_ptr<engine::Image> image =
          engine::Image::Create(picture.header.width, picture.header.height);
      if (!picture.pixels.empty()) {
        std::memcpy(image->pixels.get(), picture.pixels.data(), picture.pixels.size());
      }
      image->transparent = picture.header.transparent != 0;
      image->SetTarget(target.get());
      image->SetPosition(static_cast<int16_t>(way.x), static_cast<int16_t>(way.y));
      if (way.mirrored) {
        image->DrawMirrored();
      } else {
        image->DrawPlain();
      }
      host::record::Picture frame;
      std::memcpy(frame.pixels.data(), target->pixels.get(), vga::kScreenBytes);
      frame.colors = colors;
      screens.push_back(std::move(frame));
      // Frames are numbered from 1 in the show's wait table, while n counts from 0. Waits and
      // screens are pushed together, so the same index serves both.
      waits.push_back(ShowWait(*member, static_cast<uint16_t>(n + 1), picture.header.delay));
    }
  }
  engine::BackBuffer = backBuffer;

  const host::record::GlobalColors global = host::record::FirstGlobalColors(screens.front(), true);
  std::vector<uint8_t> gif;
  host::record::AppendHead(global, gif);
  host::record::FrameEncoder encoder;
  uint64_t ticks = 0;
  for (size_t i = 0; i < screens.size(); ++i) {
    const int64_t start = Centiseconds(ticks);
    // A wait of n holds the frame for n + 1 ticks, so a wait of 0 still shows it for one tick.
    // Taking each delay as the difference of two rounded totals keeps rounding errors from piling
    // up: if the totals round to 5, 11 and 16, the delays are 5, 6 and 5. The lower bound of 1
    // keeps a very short frame from getting a delay of 0.
    ticks += uint64_t{waits[i]} + 1;
    const uint16_t delay = static_cast<uint16_t>(std::max<int64_t>(Centiseconds(ticks) - start, 1));
    // The first screen has no predecessor, hence the null; the others are given the one before
    // them, which is why all the screens are kept until here.
    encoder.Encode(i == 0 ? nullptr : &screens[i - 1], screens[i], global,
                   std::vector<uint16_t>{delay}, gif);
  }
  gif.push_back(host::record::kTrailer);

  std::string error;
  switch (WriteBytesWhole(output, force, gif, error)) {
    case Written::kDone:
      break;
    case Written::kExists:
      Say(output + " exists; --force replaces it");
      return exit_codes::kCantCreat;
    case Written::kFailed:
      Say("Cannot write " + output + ": " + error);
      return exit_codes::kCantCreat;
  }
  Say("Wrote " + output + ": " + std::to_string(screens.size()) + " frames of " + member->name +
      (ways.size() == 2        ? ", drawn both ways"
       : ways.front().mirrored ? ", mirrored"
                               : "") +
      ", in " + PaletteName(first->shownIn.picture));
  return 0;
}

}  // namespace qpk
