/*
 * Finds the installed show's folder, first beside the program and else the one compiled in,
 * joining paths as text only.
 */
#include "cartoon/installed_show.h"

#include "common/archive_name.h"
#include "common/file.h"

namespace cartoon {

std::string FolderBeside(std::string_view folder, std::string_view relative) {
  if (folder.empty() || folder.front() != '/') return {};
  std::string result(folder);
  if (result.size() > 1 && result.back() == '/') result.pop_back();
  while (relative == ".." || relative.starts_with("../")) {
    // "/" has no parent: it stays itself, as the system resolves "/..".
    const size_t slash = result.rfind('/');
    // For /usr/bin and ../share/cartoon this leaves /usr, which gives /usr/share/cartoon; from
    // /bin it leaves the root itself.
    result.resize(slash == 0 ? 1 : slash);
    // A bare .. has no slash to remove.
    relative.remove_prefix(relative.size() > 2 ? 3 : 2);
  }
  if (relative.empty()) return result;
  if (result.back() != '/') result += '/';
  result += relative;
  return result;
}

std::string InstalledShowDirectory(std::string_view programDirectory,
                                   std::string_view showFromProgram, std::string compiledIn) {
  if (programDirectory.empty() || showFromProgram.empty()) return compiledIn;
  const std::string beside = FolderBeside(programDirectory, showFromProgram);
  // A folder counts only if it holds the archive; the empty result for a relative program folder
  // is not tried.
  if (!beside.empty() &&
      common::FileExists(common::FindAsDos(beside + "/" + common::kArchiveName))) {
    return beside;
  }
  return compiledIn;
}

}  // namespace cartoon
