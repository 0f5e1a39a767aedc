// Runs a program of ours the way a user or CI does: in a directory, with an environment, with
// standard input closed (or fed from a text), capturing what it writes and its exit code.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace testsupport {

struct RunResult {
  int exitCode = -1;      // the program's exit code; -1 when it did not exit normally
  int signal = 0;         // the signal that ended it, if any
  bool timedOut = false;  // killed after the time limit
  std::string out;        // standard output
  std::string err;        // standard error
  long maxRssKiB = 0;     // the most memory the program held at once (resident set, KiB)
};

struct RunOptions {
  std::string directory;                   // working directory; empty: the test's own
  std::map<std::string, std::string> env;  // added to (or replacing in) the test's environment
  std::vector<std::string> unsetEnv;       // removed from the environment
  bool closeStdin = true;                  // standard input closed (no input at all)
  std::string stdinText;                   // used when closeStdin is false
  int timeoutSeconds = 120;
};

RunResult Run(const std::string& program, const std::vector<std::string>& args,
              const RunOptions& options = {});

// The environment of a program run with testsupport/kill_at_write.cpp preloaded (preload: the
// library's path): trigger ("KILL_AT_WRITE" or "KILL_AT_PWRITE") names the calls it counts, write
// the one that stops the program, signal (0: SIGKILL) what stops it.
std::map<std::string, std::string> KillAtWriteEnv(const std::string& preload,
                                                  const std::string& trigger, int write,
                                                  int signal = 0);

// A fresh empty directory under the system's temporary directory, removed by the destructor.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void WriteFile(const std::string& path, const std::string& bytes);
void WriteFile(const std::string& path, const std::vector<unsigned char>& bytes);
std::vector<unsigned char> ReadFile(const std::string& path);
bool FileExists(const std::string& path);

}  // namespace testsupport
