// What every fuzz target shares: the embedded terminal, a scratch folder of its own to work in,
// and a way to run a unit that may end the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

using Bytes = std::vector<uint8_t>;

// Starts the embedded terminal and makes a fresh scratch folder the working directory, so that
// every name a unit is given stays inside it; the folder is removed when the process ends. The
// fuzzer's own paths in its arguments (corpus folders, inputs, artifact prefix, dictionary) are
// made absolute first, so that they still name what the caller meant. Called once, from
// LLVMFuzzerInitialize, with its arguments.
void StartHost(int* argc, char*** argv);

// Runs unit; returns the exit code when the unit ended the program, nothing when it returned.
std::optional<int> RunUnit(const std::function<void()>& unit);

// Files of the scratch folder, by plain name.
void WriteFile(const std::string& name, const uint8_t* data, size_t size);
inline void WriteFile(const std::string& name, const Bytes& bytes) {
  WriteFile(name, bytes.data(), bytes.size());
}
// Nothing when the file does not exist.
std::optional<Bytes> ReadFile(const std::string& name);
// Removes every file of the scratch folder whose name is not in keep.
void RemoveFilesBut(const std::vector<std::string>& keep);

// A finding: prints what went wrong and aborts, so that libFuzzer keeps the input.
[[noreturn]] void Finding(std::string_view what);

// True when the input holds a path separator: a name of it could leave the scratch folder.
bool NamesOutsideScratch(const uint8_t* data, size_t size);

}  // namespace fuzz
