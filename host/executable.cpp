#include "host/executable.h"

#include <unistd.h>

#include <climits>

namespace host {

std::string ExecutableDirectory() {
#ifdef __EMSCRIPTEN__
  // /proc/self/exe would name node, or nothing in a page.
  return {};
#else
  char path[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path);
  // A full buffer may be a cut name.
  if (n <= 0 || static_cast<size_t>(n) >= sizeof path) return {};
  std::string folder(path, static_cast<size_t>(n));
  const size_t slash = folder.rfind('/');
  if (slash == std::string::npos) return {};
  folder.resize(slash == 0 ? 1 : slash);  // a program in / keeps its folder's name
  return folder;
#endif
}

}  // namespace host
