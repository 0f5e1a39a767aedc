// IMGCONV's work, apart from its command line, so that a host can run it inside its own process.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace imgconv {

// Code 0: the usage lines; code 1: the line about the 4th parameter. Ends the program with code.
[[noreturn]] void UsageError(uint8_t code);
// Refuses, with exit code 64, a path longer than a short string holds: cut, it would name
// another file.
void RefuseLongPath(std::string_view path);
// The transparency parameter: "0" or "1"; anything else ends the program through UsageError(1).
uint8_t Transparency(std::string_view text);
// The wait value as StrToInt reads it, kept to its low 16 bits.
uint16_t WaitValue(std::string_view text);
// Converts inputName to outputName and says so in one line.
void ConvertOne(const std::string& outputName, const std::string& inputName, uint8_t transparent,
                uint16_t waitValue);
// Converts every group of four lines (output, input, transparency, wait value) of the list file;
// a path line longer than a short string holds is refused.
void ConvertList(const std::string& listName);

}  // namespace imgconv
