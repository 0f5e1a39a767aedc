// Standard input and output of a program: a key from the terminal of a tool, and the console's
// copy that every program writes to standard output.
#pragma once

#include <memory>
#include <string_view>

namespace host {

// Standard input of a terminal tool.
class Terminal {
 public:
  virtual ~Terminal() = default;
  // One byte, read in raw mode (no line editing, no echo) when standard input is a terminal; -1
  // at the end of input or on an error.
  virtual int ReadKeyByte() = 0;
  // One byte as it comes (line-buffered on a terminal); -1 at the end of input.
  virtual int ReadInputByte() = 0;
};

std::unique_ptr<Terminal> OsTerminal();

// Writes text to standard output, buffered; false when it could not be written.
bool WriteStandardOutput(std::string_view text);
// Writes what standard output holds buffered; false when it could not be written.
bool FlushStandardOutput();
// Writes one line (text and "\n") to standard error at once.
void WriteErrorLine(std::string_view text);

}  // namespace host
