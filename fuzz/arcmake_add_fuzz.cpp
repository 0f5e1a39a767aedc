// ArcMake's addition of one file to an archive of arbitrary bytes, on a disk that may fill up
// during it: it adds cleanly or leaves the archive as it was, byte for byte.
//
// An archive whose last piece is torn is repaired first, as ArcMake does, and then added to.
//
// Input: a 16-bit little-endian length n; a byte of room r; n bytes of archive; then the file to
// add (named "add.bin"). A length of 0 means no archive yet. Unless r is 255, files can grow only
// to 16 x r bytes past the archive's length (a file-size limit standing in for a full disk).
#include <sys/resource.h>

#include <csignal>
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

// The archive as ArcMake takes it up: whole, or with a torn last piece (an entry whose header or
// data runs past the end) cut off and the header's count and total set to the whole entries.
fuzz::Bytes Repaired(const fuzz::Bytes& archive) {
  size_t at = 10;
  uint16_t whole = 0;
  while (at + 22 <= archive.size()) {
    const auto size = static_cast<int32_t>(U32At(archive, at + 18));
    if (size < 0 || static_cast<size_t>(size) > archive.size() - at - 22) break;
    at += 22 + static_cast<size_t>(size);
    ++whole;
  }
  if (at >= archive.size()) return archive;
  fuzz::Bytes cut(archive.begin(), archive.begin() + static_cast<long>(at));
  cut[4] = static_cast<uint8_t>(whole & 0xFF);
  cut[5] = static_cast<uint8_t>(whole >> 8);
  for (int i = 0; i < 4; ++i) cut[6 + i] = static_cast<uint8_t>(at >> (8 * i));
  return cut;
}

// What a clean addition makes of before: the old entries (a torn end cut off), then one header
// and the file.
void CheckAddition(const fuzz::Bytes& before, const fuzz::Bytes& added, const fuzz::Bytes& after) {
  const fuzz::Bytes old =
      before.empty() ? fuzz::Bytes{'Q', 'P', 'K', '>', 0, 0, 0, 0, 0, 0} : Repaired(before);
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

// Sets the largest size a file may be written to; a write past it fails as on a full disk.
void LimitFileSize(rlim_t bytes) {
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = std::min(bytes, limit.rlim_max);
  setrlimit(RLIMIT_FSIZE, &limit);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::StartHost(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const size_t archiveSize = std::min<size_t>(data[0] | data[1] << 8, size - 3);
  const uint8_t room = data[2];
  const fuzz::Bytes before(data + 3, data + 3 + archiveSize);
  const fuzz::Bytes added(data + 3 + archiveSize, data + size);
  fuzz::RemoveFilesBut({});
  if (!before.empty()) fuzz::WriteFile("res.qpk", before);
  fuzz::WriteFile("add.bin", added);

  std::vector<uint8_t> buffer(64000);
  // A write past the limit fails instead of ending the process; libFuzzer's own handler of the
  // signal is put back after.
  const auto fileSizeHandler = std::signal(SIGXFSZ, SIG_IGN);
  if (room != 255) LimitFileSize(std::max<size_t>(before.size(), 10) + 16u * room);
  const std::optional<int> ended = fuzz::RunUnit([&] {
    const auto archive = archive::Archive::Init("res.qpk");
    archive->SetBuffer(buffer.data());
    archive->AddFile("add.bin");
  });
  LimitFileSize(RLIM_INFINITY);
  std::signal(SIGXFSZ, fileSizeHandler);
  const std::optional<fuzz::Bytes> after = fuzz::ReadFile("res.qpk");
  if (ended) {
    if (*ended == 0) fuzz::Finding("a failed addition ended with code 0");
    // A new archive's failed first addition may leave it made and empty, as a missing file to
    // add does; a torn end that was cut off before the addition failed stays cut off.
    const fuzz::Bytes empty = {'Q', 'P', 'K', '>', 0, 0, 0, 0, 0, 0};
    if (before.empty() ? after.has_value() && after != empty
                       : after != before && after != Repaired(before)) {
      fuzz::Finding("a failed addition changed the archive");
    }
  } else {
    if (!after) fuzz::Finding("an addition that returned left no archive");
    CheckAddition(before, added, *after);
  }
  return 0;
}
