/*
 * Creates folders and tests them for emptiness through std::filesystem, handing failures back as
 * values.
 */
#include "host/directories.h"

#include <filesystem>
#include <system_error>

namespace host {

bool MakeDirectories(const std::string& path, std::string& error) {
  std::error_code code;
  std::filesystem::create_directories(path, code);
  // What stands at path decides, not code, so a folder that was already there counts as success.
  if (std::filesystem::is_directory(path)) return true;
  error = code ? code.message() : "it is not a directory";
  return false;
}

std::optional<bool> DirectoryIsEmpty(const std::string& path) {
  std::error_code code;
  std::filesystem::directory_iterator entries(path, code);
  if (code) return std::nullopt;
  return entries == std::filesystem::directory_iterator();
}

}  // namespace host
