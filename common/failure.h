// The programs' failures of their own, beside the numbered message tables of the units: one line
// on the console, then the end of the program with one of the codes of common/exit_codes.h.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <string>
#include <string_view>

namespace common {

// Writes line as one line on the console and ends the program with exitCode.
[[noreturn]] void Fail(int exitCode, std::string_view line);
// The same after a key wait, as after the archive's errors: in a window the line stays readable
// until a key is pressed.
[[noreturn]] void FailAfterKey(int exitCode, std::string_view line);
// "Not enough memory for " + what, then the end with exitCode.
[[noreturn]] void NoMemory(int exitCode, std::string_view what);

// The one way the programs take memory they may not get: the values are left as new leaves them,
// and when the heap cannot supply them the program ends through NoMemory(exitCode, what()). what
// is called only then, so that a message costs nothing on the way that succeeds.
template <typename T, typename What>
std::unique_ptr<T[]> NewArrayOrFail(size_t count, int exitCode, What&& what) {
  std::unique_ptr<T[]> values(new (std::nothrow) T[count]);
  if (!values) NoMemory(exitCode, what());
  return values;
}

template <typename T, typename What>
std::unique_ptr<T> NewOrFail(int exitCode, What&& what) {
  std::unique_ptr<T> value(new (std::nothrow) T);
  if (!value) NoMemory(exitCode, what());
  return value;
}

}  // namespace common
