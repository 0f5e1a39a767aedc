// The fuzz targets without libFuzzer: each input file named on the command line, or each file of
// a folder named there, goes once through LLVMFuzzerTestOneInput. The plain and sanitizer builds
// run every target over its seeds this way, so the targets build with every compiler and the
// seeds stay a test of the units.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "base/exit_codes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  // The inputs are read before the target's start, which may change the working directory.
  std::vector<fs::path> inputs;
  for (int i = 1; i < argc; ++i) {
    if (fs::is_directory(argv[i])) {
      for (const auto& item : fs::directory_iterator(argv[i])) inputs.push_back(item.path());
    } else {
      inputs.push_back(argv[i]);
    }
  }
  std::sort(inputs.begin(), inputs.end());
  std::vector<std::vector<uint8_t>> contents;
  for (const auto& input : inputs) {
    std::ifstream in(input, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "cannot read %s\n", input.c_str());
      return exit_codes::kNoInput;
    }
    contents.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&argc, &argv);
  for (const auto& bytes : contents) LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  std::printf("%zu inputs ran\n", contents.size());
  return contents.empty() ? 1 : 0;
}
