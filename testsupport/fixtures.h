// Set-ups that many tests share: a death test's child that shows its console where the test
// can read it, and a test that works in a directory of its own.
#pragma once

#include <filesystem>
#include <string>

#include "testsupport/process.h"

namespace testsupport {

// For the child of a death test, before it starts the machine. The console goes to standard
// output but a death test matches standard error, so standard output is sent there (what was
// buffered for the old one is written first); standard input becomes one that has ended, so a
// key wait finds no key instead of waiting on the test's terminal.
void ConsoleToStderr();

// Makes a directory the current one for its lifetime and goes back to the previous one after.
class CurrentDirectory {
 public:
  explicit CurrentDirectory(const std::string& path);
  ~CurrentDirectory();
  CurrentDirectory(const CurrentDirectory&) = delete;
  CurrentDirectory& operator=(const CurrentDirectory&) = delete;

 private:
  std::filesystem::path previous_;
};

// A fresh temporary directory that is the current one for its lifetime: the programs' units
// open "data.qpk" by that name, in the current directory.
class TempWorkDir : public TempDir {
 public:
  TempWorkDir() : current_(path()) {}

 private:
  CurrentDirectory current_;
};

}  // namespace testsupport
