#pragma once

namespace common {

// The archive every picture of the show comes from, in the current directory.
inline constexpr const char* kArchiveName = "data.qpk";

}  // namespace common
