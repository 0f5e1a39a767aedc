// A copy of the running process that tries something the process must not risk itself, and
// tells the process how it went in one line: the emulated PC plays a changed archive there
// before it leaves its own show for it.
#pragma once

#include <optional>
#include <string>

namespace host {

class Child {
 public:
  // Forks the process. In the copy, InChild() is true and the copy must end through Report;
  // in the process it is false. False where no copy can be made (the web build).
  bool Fork();
  bool InChild() const { return inChild_; }
  // In the copy: writes the line for the process and ends the copy at once, running no exit
  // handler and flushing no stream, so that nothing of the process's is finished twice.
  [[noreturn]] void Report(const std::string& line);
  // In the process: the copy's line, or none when it ended without one or gave none within
  // timeoutMs (it is then killed). The copy is waited for either way.
  std::optional<std::string> Wait(int timeoutMs);

 private:
  bool inChild_ = false;
  int fd_ = -1;
  int pid_ = -1;
};

}  // namespace host
