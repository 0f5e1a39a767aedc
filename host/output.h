// An output file of the host that is never seen half-written under its name: the bytes go to a
// new file made beside the file they replace, which takes its place by a rename once they are all
// on the disk; a signal that ends the program removes that new file first. Implemented in
// platform/host_output.cpp, beside the host's terminal and clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

// A temporary file that the ending signals remove, as their handler reads it: a copy of its path
// that needs no allocation, in a list of all such files. Changed only with those signals blocked.
struct HeldTemporary {
  char path[4096] = {};  // Linux's PATH_MAX: a longer path cannot be opened
  HeldTemporary* next = nullptr;
};

class Output {
 public:
  // program names the temporary files: ".program-" and 8 hex digits.
  explicit Output(const char* program = "imgconv") : program_(program) {}
  // An output neither committed nor abandoned is abandoned.
  ~Output() { Abandon(); }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // Opens the output named path. A symbolic link there is followed to the file it names, which
  // is the one replaced (the link stays a link). A regular file, or a name where nothing is yet,
  // is written through a temporary file created exclusively under a name of its own in the same
  // directory, so that nothing waiting under a guessed name is ever written through; a FIFO or a
  // device is written directly. False when no file can be opened. While the temporary file
  // exists, SIGINT, SIGTERM and SIGHUP, where they would end the program, remove it first.
  bool Begin(const std::string& path);
  // Writes n bytes; false when they could not all be written.
  bool Write(const void* bytes, size_t n);
  // Puts what was written in place: on the disk, with the permissions of the file it replaces,
  // under the replaced file's name. False when that failed; nothing is left of the temporary file.
  bool Commit();
  // Drops what was written: the temporary file is removed and the replaced file stays as it was.
  void Abandon();

 private:
  const char* program_;
  int fd_ = -1;
  std::string target_;     // the file replaced: path with its links followed
  std::string temporary_;  // the file written; empty when the target is written directly
  bool keepMode_ = false;  // the target is a regular file whose permissions the new one takes
  uint32_t mode_ = 0;      // the target's permission bits
  uint32_t owner_ = 0;     // the target's owner and group, kept where the system lets us
  uint32_t group_ = 0;
  HeldTemporary held_;  // temporary_ as the signal handler reads it
};

}  // namespace host
