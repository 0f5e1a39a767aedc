// ArcMake's list mode over arbitrary list files, adding the files the scratch folder holds to a
// new archive: whatever the list, the archive ends whole, its header counting what it holds and
// its total the archive's length once it holds an entry. A list that names a path with a
// separator is passed over, so that nothing outside the folder is touched.
#include <cstdint>
#include <vector>

#include "archive/archive.h"
#include "fuzz/fuzz_host.h"
#include "testsupport/files.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::StartHost(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (fuzz::NamesOutsideScratch(data, size)) return 0;
  fuzz::RemoveFilesBut({});
  fuzz::WriteFile("one", fuzz::Bytes{1});
  fuzz::WriteFile("empty", fuzz::Bytes{});
  fuzz::WriteFile("pic.qim", fuzz::Bytes(300, 9));
  fuzz::WriteFile("list.txt", data, size);

  std::vector<uint8_t> buffer(64000);
  fuzz::RunUnit([&] {
    const auto archive = archive::Archive::Init("res.qpk");
    archive->SetBuffer(buffer.data());
    archive->AddList("list.txt");
  });
  const auto after = fuzz::ReadFile("res.qpk");
  if (!after) return 0;
  const testsupport::ParsedArchive parsed = testsupport::ParseArchive(*after);
  if (!parsed.wellFormed || parsed.magic != "QPK>") fuzz::Finding("the archive is torn");
  if (parsed.count != static_cast<uint16_t>(parsed.entries.size())) {
    fuzz::Finding("the header counts other entries than the archive holds");
  }
  // An archive made for a first file that then could not be read keeps the new header's 0.
  if (parsed.count > 0 && parsed.total != static_cast<int32_t>(after->size())) {
    fuzz::Finding("the header's total is not the archive's length");
  }
  return 0;
}
