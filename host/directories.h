// Folders that qpk makes and looks into: a kit's folder, the folder `extract -C` writes into.
#pragma once

#include <optional>
#include <string>

namespace host {

// Makes the folder at path and those above it that are missing, as `mkdir -p` does; true when it
// is a folder afterwards (also when it was one before), else false with the reason in error.
bool MakeDirectories(const std::string& path, std::string& error);

// Whether the folder at path holds nothing; none when it cannot be read.
std::optional<bool> DirectoryIsEmpty(const std::string& path);

}  // namespace host
