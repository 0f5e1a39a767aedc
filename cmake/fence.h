// Forced in front of every logic source (cmake/Fence.cmake): the logic reaches files, the
// environment and the end of the process only through common/file.h and the PC layer, so the
// names that would go round them fail to compile. The standard headers that declare or use those
// names come first, so that their own uses are not caught; a logic source includes nothing else.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

#pragma GCC poison filesystem fopen exit getenv system printf
