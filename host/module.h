// The modules of the window (SDL2 and X11) and of the WebP and video recorders (libwebp, FFmpeg):
// shared objects loaded with dlopen only when a window or such a recording is asked for, so that a
// headless start loads none of their libraries (cmake/Modules.cmake builds them). Each has one
// entry point, cartoon_module, that hands out a table of what it gives, behind the seams of
// host/display.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/display.h"

namespace host::modules {

// Raised whenever Table changes shape.
constexpr uint32_t kTableVersion = 1;

struct Table {
  // First in every version, read before anything else of the module: one of another version or
  // build is refused without a call through the rest.
  uint32_t version = kTableVersion;
  const char* build = nullptr;  // the build's mark, CARTOON_MODULE_BUILD
  // The window's: as host::OpenDisplay. Null in a recorder's module.
  std::unique_ptr<Display> (*openDisplay)(const DisplayLost& lost, std::string& error) = nullptr;
  // A recorder's: as host::StartRecorder, for a format the module writes. Null in the window's.
  std::unique_ptr<Recorder> (*startRecorder)(const std::string& path,
                                             const std::vector<std::string>& readFiles,
                                             RecordingFormat format, RecordingScale scale,
                                             std::string& error) = nullptr;
};

// The table of the module file ("cartoon-window.so"), loaded at the first call and kept to the
// process's end (its code runs as late as the exit's destructors); null with the reason in error,
// dlopen's own where it has one, when the file is found nowhere, cannot be loaded or is of another
// build. It is looked for beside the program, then in the installed private folder: through the
// path from the program's folder, as a moved installation has it, then at the configured one.
const Table* Load(const std::string& file, std::string& error);

// The folders Load looks in, in order.
std::vector<std::string> Folders();

}  // namespace host::modules

// The one name a module shows.
#define CARTOON_MODULE_ENTRY extern "C" __attribute__((visibility("default")))
CARTOON_MODULE_ENTRY const host::modules::Table* cartoon_module();
