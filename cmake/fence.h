// Forced in front of every source of the logic and of the emulated PC (cmake/Fence.cmake): they
// reach files, the environment, standard output, the clock and the end of the process only
// through the floors below them (common/file.h, pc/pc.h, host/), so the names that would go round
// those fail to compile. The standard headers that declare or use those names come first, so that
// their own uses are not caught; a standard header that a source includes after this one and
// that uses a poisoned name fails on it, and belongs in the list below.
#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

// The C library names its standard streams by macros of the same name: the names are what is
// fenced.
#undef stdout
#undef stderr
#pragma GCC poison filesystem fopen exit getenv system printf fwrite fputs stdout stderr time
