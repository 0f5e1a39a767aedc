// The archive's reading side over arbitrary bytes, as `cartoon` reads: open, find entries by
// name and deliver each in chunks until its end.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "fuzz/fuzz_host.h"

namespace {

// Reads the whole entry in chunks of chunkSize; returns the bytes delivered.
int64_t ReadEntry(archive::Archive& archive, const std::string& name, uint16_t chunkSize,
                  uint8_t* buffer) {
  archive.SetBuffer(buffer);
  int64_t delivered = 0;
  do {
    delivered += archive.Read(name, chunkSize);
  } while (!archive.atEnd);
  return delivered;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::StartHost(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WriteFile("data.qpk", data, size);
  // The first entry's own name, and names the show reads.
  std::vector<std::string> names = {"back1.qim", "shp.qim", "a"};
  if (size >= 10 + 22)
    names.insert(names.begin(), std::string(reinterpret_cast<const char*>(data + 11),
                                            std::min<size_t>(data[10], 12)));
  const uint16_t chunk = size == 0 ? 1 : static_cast<uint16_t>(1 + data[size - 1] * 257u);
  std::vector<uint8_t> buffer(chunk);
  for (const auto& name : names) {
    fuzz::RunUnit([&] {
      const auto archive = archive::Archive::Open("data.qpk");
      if (!archive->Find(name)) return;
      const int32_t announced = archive->entry.size;
      const int64_t delivered = ReadEntry(*archive, name, chunk, buffer.data());
      if (delivered != announced) fuzz::Finding("an entry delivered other than its size");
    });
  }
  return 0;
}
