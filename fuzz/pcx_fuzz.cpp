// IMGCONV's PCX reader over arbitrary bytes: the file is loaded and decoded, then converted to
// QIM, and the body decoder runs on its own into a buffer of exactly the size it is given.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_host.h"
#include "imgconv/pcx.h"
#include "imgconv/qim_writer.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::StartHost(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WriteFile("in.pcx", data, size);
  const uint8_t transparent = size % 2 == 0 ? 1 : 0;
  fuzz::RunUnit([&] {
    const auto picture = imgconv::PcxPicture::Load("in.pcx", transparent);
    if (picture->heldSize > picture->pixelSize && picture->pixelSize != 0) {
      fuzz::Finding("more pixels held than the picture has");
    }
    if (picture->pixelSize != size_t{picture->height} * picture->lineLength) {
      fuzz::Finding("the picture's size is not its rows times their length");
    }
  });
  const auto converted = fuzz::RunUnit(
      [&] { imgconv::QimWriter::Convert("out.qim", "in.pcx", transparent, 7).reset(); });
  if (!converted) {
    const auto qim = fuzz::ReadFile("out.qim");
    if (!qim || qim->size() < 16 || std::memcmp(qim->data(), "QIM>", 4) != 0) {
      fuzz::Finding("a conversion that returned left no QIM picture");
    }
  }

  // The decoder alone: a run may never write past the pixels it is handed.
  const size_t pixelSize = size == 0 ? 0 : (data[0] * 97u + size) % 4096;
  std::vector<uint8_t> pixels(pixelSize);
  imgconv::DecodePcxBody(data, size, pixels.data(), pixels.size());
  return 0;
}
