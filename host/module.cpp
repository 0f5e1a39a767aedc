#include "host/module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "host/executable.h"

namespace host::modules {

namespace {

struct Loaded {
  const Table* table = nullptr;
  std::string error;
};

Loaded Open(const std::string& file) {
  Loaded result;
  const std::vector<std::string> folders = Folders();
  for (const std::string& folder : folders) {
    const std::string path = folder + "/" + file;
    if (::access(path.c_str(), F_OK) != 0) continue;
    // The first file found is the module, loaded or refused, never passed over for one further
    // on: a program runs with the module of its own tree or says why it cannot.
    // Every name bound now: a module that lacks one is refused here, not midway through a show.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* why = ::dlerror();
      result.error = why != nullptr ? why : path + " cannot be loaded";
      return result;
    }
    using Entry = const Table* (*)();
    auto entry = reinterpret_cast<Entry>(::dlsym(handle, "cartoon_module"));
    const Table* table = entry != nullptr ? entry() : nullptr;
    if (table == nullptr) {
      result.error = path + " is no module of cartoon";
    } else if (table->version != kTableVersion || table->build == nullptr ||
               std::strcmp(table->build, CARTOON_MODULE_BUILD) != 0) {
      result.error = path + " is of another build of cartoon";
    } else {
      result.table = table;
      return result;
    }
    // Left loaded: its constructors have run, and unloading buys nothing in a process that ends.
    return result;
  }
  std::string searched;
  for (const std::string& folder : folders) {
    searched += (searched.empty() ? "" : ", ") + folder;
  }
  result.error = file + " is in none of its folders (" + searched + ")";
  return result;
}

// The folder with its links resolved where it is there, and its "." and ".." taken out where it
// is not, so that the same folder reached two ways is looked in once and named plainly.
std::string Resolved(const std::string& folder) {
  if (char* real = ::realpath(folder.c_str(), nullptr)) {
    std::string resolved(real);
    std::free(real);
    return resolved;
  }
  std::vector<std::string> names;
  size_t start = 0;
  while (start <= folder.size()) {
    size_t end = folder.find('/', start);
    if (end == std::string::npos) end = folder.size();
    const std::string name = folder.substr(start, end - start);
    if (name == "..") {
      if (!names.empty()) names.pop_back();
    } else if (!name.empty() && name != ".") {
      names.push_back(name);
    }
    start = end + 1;
  }
  std::string resolved;
  for (const std::string& name : names) resolved += "/" + name;
  return resolved.empty() ? "/" : resolved;
}

}  // namespace

std::vector<std::string> Folders() {
  std::vector<std::string> candidates;
  const std::string program = ExecutableDirectory();
  if (!program.empty()) {
    candidates.push_back(program);
    const std::string fromProgram = CARTOON_MODULE_DIR_FROM_PROGRAM;
    if (!fromProgram.empty()) candidates.push_back(program + "/" + fromProgram);
  }
  candidates.push_back(CARTOON_MODULE_DIR);
  std::vector<std::string> folders;
  for (const std::string& candidate : candidates) {
    const std::string folder = Resolved(candidate);
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
      folders.push_back(folder);
    }
  }
  return folders;
}

const Table* Load(const std::string& file, std::string& error) {
  static std::map<std::string, Loaded> loaded;
  auto found = loaded.find(file);
  if (found == loaded.end()) found = loaded.emplace(file, Open(file)).first;
  error = found->second.error;
  return found->second.table;
}

}  // namespace host::modules
