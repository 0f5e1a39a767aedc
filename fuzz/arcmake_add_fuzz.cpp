// ArcMake's addition of one file to an archive of arbitrary bytes: it adds cleanly or leaves the
// archive as it was, byte for byte.
//
// Input: a 16-bit little-endian length n, n bytes of archive, then the file to add (named
// "add.bin"). A length of 0 means no archive yet.
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "archive/archive.h"
#include "fuzz/fuzz_host.h"

namespace {

uint32_t U32At(const fuzz::Bytes& bytes, size_t at) {
  return static_cast<uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16) |
         static_cast<uint32_t>(bytes[at + 3]) << 24;
}

// What a clean addition makes of before: the old entries, then one header and the file.
void CheckAddition(const fuzz::Bytes& before, const fuzz::Bytes& added, const fuzz::Bytes& after) {
  const fuzz::Bytes old =
      before.empty() ? fuzz::Bytes{'Q', 'P', 'K', '>', 0, 0, 0, 0, 0, 0} : before;
  if (after.size() != old.size() + 22 + added.size()) fuzz::Finding("the archive grew wrongly");
  if (std::memcmp(after.data(), "QPK>", 4) != 0) fuzz::Finding("the magic changed");
  const uint16_t oldCount = static_cast<uint16_t>(old[4] | old[5] << 8);
  const uint16_t newCount = static_cast<uint16_t>(after[4] | after[5] << 8);
  if (newCount != static_cast<uint16_t>(oldCount + 1)) fuzz::Finding("the count is not one more");
  if (U32At(after, 6) != after.size()) fuzz::Finding("the total is not the file's length");
  if (!std::equal(old.begin() + 10, old.end(), after.begin() + 10)) {
    fuzz::Finding("an earlier entry changed");
  }
  const uint8_t* header = after.data() + old.size();
  if (header[0] != 7 || std::memcmp(header + 1, "add.bin", 7) != 0) {
    fuzz::Finding("the new entry has another name");
  }
  fuzz::Bytes sizeBytes(header + 18, header + 22);
  if (U32At(sizeBytes, 0) != added.size()) fuzz::Finding("the new entry has another size");
  if (!std::equal(added.begin(), added.end(), after.begin() + static_cast<long>(old.size() + 22))) {
    fuzz::Finding("the new entry holds other bytes");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::StartHost(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t archiveSize = std::min<size_t>(data[0] | data[1] << 8, size - 2);
  const fuzz::Bytes before(data + 2, data + 2 + archiveSize);
  const fuzz::Bytes added(data + 2 + archiveSize, data + size);
  fuzz::RemoveFilesBut({});
  if (!before.empty()) fuzz::WriteFile("res.qpk", before);
  fuzz::WriteFile("add.bin", added);

  std::vector<uint8_t> buffer(64000);
  const std::optional<int> ended = fuzz::RunUnit([&] {
    const auto archive = archive::Archive::Init("res.qpk");
    archive->SetBuffer(buffer.data());
    archive->AddFile("add.bin");
  });
  const std::optional<fuzz::Bytes> after = fuzz::ReadFile("res.qpk");
  if (ended) {
    if (*ended == 0) fuzz::Finding("a failed addition ended with code 0");
    if (before.empty() ? after.has_value() : after != before) {
      fuzz::Finding("a failed addition changed the archive");
    }
  } else {
    if (!after) fuzz::Finding("an addition that returned left no archive");
    CheckAddition(before, added, *after);
  }
  return 0;
}
