// For a program that follows a file others write: whether a writer holds its lock (the stamp that
// tells a change is host/file_stamp.h's).
#pragma once

#include <string>

#include "host/file_stamp.h"

namespace host {

// Whether another process holds an exclusive lock (flock) on the file, as ArcMake does while
// it writes an archive; false when the file cannot be opened.
bool HeldByAWriter(const std::string& path);

}  // namespace host
