// The engine's QIM loader and drawing over arbitrary entry bytes: the entry is loaded from an
// archive with and without its palette, as a picture and as the screen, and drawn plain and
// mirrored, transparent or not, at a position anywhere in 16 bits, onto the back buffer and onto
// a small picture.
//
// Input: x and y, 16-bit little-endian each, then the bytes of the entry "pic.qim".
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/image.h"
#include "engine/palette.h"
#include "fuzz/fuzz_host.h"
#include "testsupport/files.h"

namespace {

std::unique_ptr<engine::ScreenImage> TheBackBuffer;
std::unique_ptr<engine::Image> SmallTarget;

void DrawEveryWay(engine::Image& image, int16_t x, int16_t y) {
  for (engine::Image* target :
       {static_cast<engine::Image*>(TheBackBuffer.get()), SmallTarget.get()}) {
    image.SetTarget(target);
    for (const bool transparent : {false, true}) {
      image.transparent = transparent;
      image.SetPosition(x, y);
      image.DrawPlain();
      image.DrawMirrored();
      image.SetPosition(static_cast<int16_t>(-x), static_cast<int16_t>(y / 2));
      image.Draw();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::StartHost(argc, argv);
  engine::BackBuffer = nullptr;
  TheBackBuffer = engine::ScreenImage::Create();
  engine::BackBuffer = TheBackBuffer.get();
  SmallTarget = engine::Image::Create(7, 5);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const auto x = static_cast<int16_t>(data[0] | data[1] << 8);
  const auto y = static_cast<int16_t>(data[2] | data[3] << 8);
  const testsupport::Bytes entry(data + 4, data + size);
  fuzz::WriteFile("pics.qpk", testsupport::EncodeArchive({{"pic.qim", entry}}));

  fuzz::RunUnit([&] {
    const auto image = engine::Image::Load("pics.qpk", "pic.qim");
    DrawEveryWay(*image, x, y);
  });
  fuzz::RunUnit([&] {
    const auto image = engine::Image::LoadWithPalette("pics.qpk", "pic.qim");
    if (image->palette) {
      engine::UploadPalette(image->palette->colors.get(), 0, image->palette->count);
    }
    DrawEveryWay(*image, x, y);
  });
  fuzz::RunUnit([&] {
    const auto screen = engine::ScreenImage::LoadWithPalette("pics.qpk", "pic.qim");
    screen->Present();
    DrawEveryWay(*screen, x, y);
  });
  return 0;
}
