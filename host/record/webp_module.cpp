// The entry point of the WebP recorder's module, cartoon-webp.so (libwebp).
#include "host/display.h"
#include "host/module.h"
#include "recorders.h"

namespace {

// Hands the host a table whose startRecorder entry, Start, forwards to StartWebpRecorder and drops
// the format, since WebP is all this module records.
std::unique_ptr<host::Recorder> Start(const std::string& path,
                                      const std::vector<std::string>& readFiles,
                                      host::RecordingFormat /*format*/, host::RecordingScale scale,
                                      std::string& error) {
  return host::record::StartWebpRecorder(path, readFiles, scale, error);
}

}  // namespace

const host::modules::Table* cartoon_module() {
  // Static storage keeps the returned pointer valid after the call, as long as the module stays
  // loaded.
  static const host::modules::Table table = {
      .version = host::modules::kTableVersion,
      .build = CARTOON_MODULE_BUILD,
      .openDisplay = nullptr,
      .startRecorder = Start,
  };
  return &table;
}
