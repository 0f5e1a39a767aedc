// The process's environment, where the emulated PC's settings come from.
#pragma once

#include <string_view>

namespace host {

// The value of the variable; empty when it is unset or empty.
std::string_view Environment(const char* variable);

}  // namespace host
