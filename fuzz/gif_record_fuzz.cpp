// The recording's encoder and its second look over arbitrary screens: whatever the pictures and
// colours, the recording as streamed and as ordered again decode, image by image, to exactly the
// screens fed, and the second form is smaller whenever it is made.
#include <gif_lib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_host.h"
#include "host/picture/gif_frames.h"
#include "host/record/gif_encoder.h"
#include "host/record/gif_reorder.h"

namespace {

using host::record::kHeight;
using host::record::kWidth;
using host::record::Picture;
using host::record::Rgb;

// The input, read byte by byte, going round once it ends (an empty input reads zeros).
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Next() { return size_ == 0 ? 0 : data_[at_++ % size_]; }
  bool Left() const { return at_ < size_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// Up to six screens: a DAC (with repeated colours when the input asks), then in each screen a
// rectangle filled from the input, and sometimes a DAC entry changed.
std::vector<Picture> Screens(Input& input) {
  const int count = 1 + input.Next() % 6;
  const int colors = 1 + input.Next();
  const int distinct = 1 + input.Next();
  const uint32_t seed = input.Next();
  Picture picture;
  for (uint32_t i = 0; i < 256; ++i) {
    picture.colors[i] = ((i % static_cast<uint32_t>(distinct)) * 2654435761u ^ seed) & 0xFFFFFF;
  }
  std::vector<Picture> screens;
  for (int n = 0; n < count; ++n) {
    const uint8_t how = input.Next();
    if ((how & 1) != 0) {
      const uint8_t index = input.Next();
      picture.colors[index] = Rgb{input.Next()} << 16 | Rgb{input.Next()} << 8 | input.Next();
    }
    const int left = (input.Next() * kWidth) / 256;
    const int top = (input.Next() * kHeight) / 256;
    const int width = 1 + (input.Next() * (kWidth - left)) / 256;
    const int height = 1 + (input.Next() * (kHeight - top)) / 256;
    // Noise, or runs of one index, as drawn pictures have.
    const bool runs = (how & 2) != 0;
    uint8_t value = 0;
    for (int y = top; y < top + height; ++y) {
      for (int x = left; x < left + width; ++x) {
        if (!runs || x == left || (input.Next() & 7) == 0) value = input.Next();
        picture.pixels[static_cast<size_t>(y * kWidth + x)] = static_cast<uint8_t>(value % colors);
      }
    }
    screens.push_back(picture);
  }
  return screens;
}

// The recording as the recorder streams it into a file: the table grows while the DAC stands.
std::vector<uint8_t> Record(const std::vector<Picture>& screens, bool everyColor) {
  host::record::GlobalColors global = host::record::FirstGlobalColors(screens[0], everyColor);
  std::vector<uint8_t> head;
  host::record::AppendHead(global, head);
  std::vector<uint8_t> images;
  host::record::FrameEncoder encoder;
  const uint16_t delay[] = {3};
  bool held = true;
  for (size_t i = 0; i < screens.size(); ++i) {
    const Picture* before = i == 0 ? nullptr : &screens[i - 1];
    if (before != nullptr && global.size < 256 && before->colors == screens[i].colors) {
      const auto missing = host::record::MissingFromTable(global, screens[i].colors);
      const auto colors = host::record::NewColors(missing, screens[i], held ? before : nullptr);
      size_t added = 0;
      for (; added < colors.size() && global.size < 256; ++added) global.Append(colors[added]);
      held = added == colors.size();
    } else if (before != nullptr) {
      held = false;
    }
    encoder.Encode(before, screens[i], global, delay, images);
  }
  // The head as it stands at the end: entries given later are written into it before use.
  head.clear();
  host::record::AppendHead(global, head);
  head.insert(head.end(), images.begin(), images.end());
  head.push_back(host::record::kTrailer);
  return head;
}

struct Source {
  const std::vector<uint8_t>* bytes;
  size_t at = 0;
};

int ReadSource(GifFileType* gif, GifByteType* out, int wanted) {
  auto* source = static_cast<Source*>(gif->UserData);
  const size_t take = std::min(static_cast<size_t>(wanted), source->bytes->size() - source->at);
  std::memcpy(out, source->bytes->data() + source->at, take);
  source->at += take;
  return static_cast<int>(take);
}

// Every image of the GIF decodes to its screen, in order.
void ExpectScreens(const std::vector<uint8_t>& bytes, const std::vector<Picture>& screens,
                   const char* form) {
  Source source{&bytes};
  int error = 0;
  GifFileType* gif = DGifOpen(&source, ReadSource, &error);
  if (gif == nullptr) fuzz::Finding(std::string(form) + ": not a GIF");
  if (DGifSlurp(gif) != GIF_OK) fuzz::Finding(std::string(form) + ": does not decode");
  if (gif->ImageCount != static_cast<int>(screens.size())) {
    fuzz::Finding(std::string(form) + ": another number of images");
  }
  std::vector<Rgb> shown(static_cast<size_t>(kWidth) * kHeight, 0);
  for (int i = 0; i < gif->ImageCount; ++i) {
    host::picture::ComposeGifImage(*gif, i, [&shown](int x, int y, const GifColorType& color) {
      shown[static_cast<size_t>(y * kWidth + x)] =
          Rgb{color.Red} << 16 | Rgb{color.Green} << 8 | color.Blue;
    });
    const Picture& screen = screens[static_cast<size_t>(i)];
    for (size_t p = 0; p < shown.size(); ++p) {
      if (shown[p] != screen.colors[screen.pixels[p]]) {
        fuzz::Finding(std::string(form) + ": image " + std::to_string(i) + " shows another colour");
      }
    }
  }
  DGifCloseFile(gif, &error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input input(data, size);
  const bool everyColor = (input.Next() & 1) != 0;
  const std::vector<Picture> screens = Screens(input);
  const std::vector<uint8_t> streamed = Record(screens, everyColor);
  ExpectScreens(streamed, screens, "streamed");
  std::vector<uint8_t> reordered;
  if (host::record::ReorderGlobalColors(streamed, reordered, 0)) {
    if (reordered.size() >= streamed.size()) fuzz::Finding("ordered again, not smaller");
    ExpectScreens(reordered, screens, "ordered again");
  }
  return 0;
}
