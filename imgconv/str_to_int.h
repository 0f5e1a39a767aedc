#pragma once

#include <cstdint>
#include <string_view>

namespace imgconv {

// Integer texts of the command line and of list files: optional leading blanks, an optional sign,
// then decimal digits or "$" and hexadecimal digits, and nothing after them; the value must fit
// in a signed 32-bit integer. False on any other text, value left as it was.
bool ParseInteger(std::string_view text, int32_t& value);

// The value of an integer text; 0 when the text is not one.
int32_t StrToInt(std::string_view text);

}  // namespace imgconv
