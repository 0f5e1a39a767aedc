/*
 * Changes state that belongs to the whole process: the descriptors behind standard input and
 * output, and the current directory, which the destructor puts back.
 */
#include "testsupport/fixtures.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace testsupport {

void ConsoleToStderr() {
  std::fflush(stdout);
  if (::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) std::abort();
  const int ended = ::open("/dev/null", O_RDONLY);
  if (ended < 0 || ::dup2(ended, STDIN_FILENO) < 0) std::abort();
  ::close(ended);
  std::clearerr(stdin);
}

CurrentDirectory::CurrentDirectory(const std::string& path)
    : previous_(std::filesystem::current_path()) {
  std::filesystem::current_path(path);
}

CurrentDirectory::~CurrentDirectory() {
  // With an error code, a previous directory that has vanished cannot throw out of the destructor.
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
}

}  // namespace testsupport
