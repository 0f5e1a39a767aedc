/*
 * Gives a fuzz target a private working folder and a way to survive code that ends the program.
 * StartHost has to come first: it moves the process into the folder, and the file helpers then
 * work on names relative to it. RunUnit turns pc::ProgramEnded into a returned code, while Finding
 * stops the whole process.
 */
#include "fuzz/fuzz_host.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <system_error>

#include "pc/pc.h"

namespace fuzz {

namespace {

std::filesystem::path& Scratch() {
  static std::filesystem::path scratch;
  return scratch;
}

void RemoveScratch() {
  std::error_code ignored;
  if (!Scratch().empty()) std::filesystem::remove_all(Scratch(), ignored);
}

// libFuzzer's options whose values are paths.
constexpr std::string_view kPathOptions[] = {"-artifact_prefix=", "-exact_artifact_path=", "-dict=",
                                             "-features_dir=", "-merge_control_file="};

void AbsolutePaths(int argc, char** argv) {
  static std::vector<std::string> rewritten;  // the arguments' storage, for the whole run
  // At most argc - 1 strings are added, so this reserve rules out a reallocation, which could
  // leave argv pointing at moved text.
  rewritten.reserve(static_cast<size_t>(argc));
  const std::filesystem::path here = std::filesystem::current_path();
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    std::string_view option;
    if (arg.starts_with("-")) {
      for (const auto candidate : kPathOptions) {
        if (arg.starts_with(candidate)) option = candidate;
      }
      // Other options stay as given; an argument without a leading dash is taken whole as a path.
      if (option.empty()) continue;
    }
    const std::string_view value = arg.substr(option.size());
    // Started in /w, "-dict=x" becomes "-dict=/w/x", and a plain "corpus" becomes "/w/corpus".
    if (value.empty() || value.starts_with("/")) continue;
    // An artifact prefix is a folder with a slash or the start of a file name: keep its end.
    rewritten.push_back(std::string(option) + (here / std::string(value)).string());
    argv[i] = rewritten.back().data();
  }
}

}  // namespace

void StartHost(int* argc, char*** argv) {
  // Must precede the change of folder below, since it resolves against the current one.
  AbsolutePaths(*argc, *argv);
  pc::StartEmbeddedTerminal();
  // Memory-backed when the machine has it: every run writes its input to a file.
  const char* base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
  std::string pattern = std::string(base) + "/cartoon-fuzz-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) Finding("cannot make a scratch folder");
  Scratch() = pattern;
  // Scratch()'s static already exists here, so it is destroyed only after this handler has run.
  std::atexit(RemoveScratch);
  std::filesystem::current_path(Scratch());
}

std::optional<int> RunUnit(const std::function<void()>& unit) {
  try {
    // Any other exception passes through to the caller.
    unit();
  } catch (const pc::ProgramEnded& ended) {
    return ended.code;
  }
  return std::nullopt;
}

void WriteFile(const std::string& name, const uint8_t* data, size_t size) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  // Flushing brings a buffered write's failure out here, where it can still be reported.
  if (!out.flush()) Finding("cannot write " + name);
}

std::optional<Bytes> ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return std::nullopt;
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void RemoveFilesBut(const std::vector<std::string>& keep) {
  std::error_code error;
  for (const auto& item : std::filesystem::directory_iterator(Scratch(), error)) {
    const std::string name = item.path().filename().string();
    bool kept = false;
    for (const auto& k : keep) kept = kept || k == name;
    if (!kept) std::filesystem::remove_all(item.path(), error);
  }
}

void Finding(std::string_view what) {
  std::fprintf(stderr, "finding: %.*s\n", static_cast<int>(what.size()), what.data());
  std::abort();
}

bool NamesOutsideScratch(const uint8_t* data, size_t size) {
  return std::memchr(data, '/', size) != nullptr;
}

}  // namespace fuzz
