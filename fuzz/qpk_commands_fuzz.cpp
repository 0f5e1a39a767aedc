// qpk's commands over arbitrary archives: list, list --json, extract into a folder, png of the
// first entry and sheet. Whatever the archive, each ends with an exit code, extract writes
// nothing outside its folder, and a sheet stays within its bound.
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "fuzz/fuzz_host.h"
#include "qpk/commands.h"
#include "testsupport/files.h"
#include "testsupport/picture_reader.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::StartHost(argc, argv);
  return 0;
}

namespace {

// The most pixels a sheet has on a side.
constexpr int kSheetSideMax = 16384;

// The names the scratch folder may hold after a run.
const std::set<std::string> kExpected = {"a.qpk", "out", "p.png", "s.png"};

void CheckScratch() {
  for (const auto& item : std::filesystem::directory_iterator(".")) {
    const std::string name = item.path().filename().string();
    if (kExpected.count(name) == 0) fuzz::Finding("a command wrote outside its folder: " + name);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::filesystem::remove_all("out");
  fuzz::RemoveFilesBut({});
  fuzz::WriteFile("a.qpk", data, size);
  const testsupport::ParsedArchive parsed =
      testsupport::ParseArchive(fuzz::Bytes(data, data + size));
  const std::string first = parsed.entries.empty() ? "a.qim" : parsed.entries.front().name;
  const std::vector<std::vector<std::string>> commands = {
      {"list", "a.qpk"},
      {"list", "a.qpk", "--json"},
      {"extract", "a.qpk", "-C", "out"},
      {"png", "a.qpk", first, "p.png", "--own-palette", "--force"},
      {"sheet", "a.qpk", "s.png", "--force"},
  };
  for (const std::vector<std::string>& args : commands) {
    fuzz::RunUnit([&] { qpk::RunQpk(args); });
    CheckScratch();
  }
  testsupport::RgbPicture sheet;
  if (std::filesystem::exists("s.png") && testsupport::ReadPng("s.png", sheet) &&
      (sheet.width > kSheetSideMax || sheet.height > kSheetSideMax)) {
    fuzz::Finding("a sheet past its bound");
  }
  return 0;
}
