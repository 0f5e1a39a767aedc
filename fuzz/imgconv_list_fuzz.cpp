// IMGCONV's list mode over arbitrary list files: groups of four lines (output, input,
// transparency, wait value), converting the pictures the scratch folder holds. A list that
// names a path with a separator is passed over, so that nothing outside the folder is touched.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_host.h"
#include "imgconv/convert.h"
#include "testsupport/files.h"

namespace {

const char kList[] = "list.txt";

void WritePictures() {
  using testsupport::EncodePcx;
  using testsupport::PicturePcx;
  fuzz::WriteFile("a.pcx", EncodePcx(PicturePcx(3, 2, {1, 2, 3, 200, 200, 0})));
  fuzz::WriteFile("b.pcx", EncodePcx(PicturePcx(1, 1, {7})));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::StartHost(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (fuzz::NamesOutsideScratch(data, size)) return 0;
  fuzz::RemoveFilesBut({});
  WritePictures();  // a list may overwrite them
  fuzz::WriteFile(kList, data, size);
  fuzz::RunUnit([] { imgconv::ConvertList(kList); });
  return 0;
}
