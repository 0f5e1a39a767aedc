// The archive's lookup over entry headers, the delivery of a whole screen of pixels, and the
// copy of a file into an archive.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "testsupport/files.h"
#include "testsupport/process.h"

namespace {

// prefix followed by the decimal number, built by appending: GCC 12 at -O3 warns falsely
// (-Wrestrict) on `"e" + std::to_string(i)`.
std::string NumberedName(const char* prefix, int number) {
  std::string name = prefix;
  name += std::to_string(number);
  return name;
}

std::string MakeArchive(const testsupport::TempDir& dir, int entries, size_t size) {
  std::vector<testsupport::ArchiveEntry> list;
  for (int i = 0; i < entries; ++i)
    list.push_back({NumberedName("e", i), testsupport::Bytes(size, static_cast<uint8_t>(i))});
  const std::string path = dir / "data.qpk";
  testsupport::WriteFile(path, testsupport::EncodeArchive(list));
  return path;
}

// Looking up the last of many entries: one header read per entry, data skipped.
void BM_FindLastEntry(benchmark::State& state) {
  testsupport::TempDir dir;
  const int entries = static_cast<int>(state.range(0));
  const std::string path = MakeArchive(dir, entries, static_cast<size_t>(state.range(1)));
  const std::string last = NumberedName("e", entries - 1);
  auto archive = archive::Archive::Open(path);
  for (auto _ : state) benchmark::DoNotOptimize(archive->Find(last));
  state.SetItemsProcessed(state.iterations() * entries);
}
BENCHMARK(BM_FindLastEntry)->Args({1000, 16})->Args({100, 64000});

// A picture load: open, a 64000-byte chunk straight into the caller's memory, close.
void BM_OpenAndReadScreen(benchmark::State& state) {
  testsupport::TempDir dir;
  const std::string path = MakeArchive(dir, 20, 64000);
  std::vector<uint8_t> pixels(64000);
  for (auto _ : state) {
    auto archive = archive::Archive::Open(path);
    archive->SetBuffer(pixels.data());
    benchmark::DoNotOptimize(archive->Read("e19", 64000));
  }
  state.SetBytesProcessed(state.iterations() * 64000);
}
BENCHMARK(BM_OpenAndReadScreen);

// One addition of a 1 MB file to a fresh archive.
void BM_AddFile(benchmark::State& state) {
  testsupport::TempDir dir;
  const std::string source = dir / "big.qim";
  testsupport::WriteFile(source, testsupport::Bytes(1 << 20, 7));
  std::vector<uint8_t> block(64000);
  // Each addition reports itself on standard output; the report is not what is measured.
  std::fflush(stdout);
  const int savedOut = ::dup(1);
  ::dup2(::open("/dev/null", O_WRONLY), 1);
  for (auto _ : state) {
    std::filesystem::remove(dir / "out.qpk");
    auto archive = archive::Archive::Init(dir / "out.qpk");
    archive->SetBuffer(block.data());
    archive->AddFile(source);
  }
  std::fflush(stdout);
  ::dup2(savedOut, 1);
  ::close(savedOut);
  state.SetBytesProcessed(state.iterations() * (1 << 20));
}
BENCHMARK(BM_AddFile);

}  // namespace

BENCHMARK_MAIN();
