// The entry point of the video recorder's module, cartoon-video.so (FFmpeg): H.264 in MP4 and VP9
// in WebM.
#include "host/display.h"
#include "host/module.h"
#include "recorders.h"

const host::modules::Table* cartoon_module() {
  static const host::modules::Table table = {
      .version = host::modules::kTableVersion,
      .build = CARTOON_MODULE_BUILD,
      .openDisplay = nullptr,
      .startRecorder = host::record::StartVideoRecorder,
  };
  return &table;
}
