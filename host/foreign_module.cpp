// Modules that the program must refuse, for host/module_test.cpp: one of another build (the mark
// FOREIGN_BUILD), and with FOREIGN_BUILD undefined one that has no entry point at all.
#include "host/module.h"

#ifdef FOREIGN_BUILD
const host::modules::Table* cartoon_module() {
  static const host::modules::Table table = {
      .version = host::modules::kTableVersion,
      .build = FOREIGN_BUILD,
      .openDisplay = nullptr,
      .startRecorder = nullptr,
  };
  return &table;
}
#else
extern "C" __attribute__((visibility("default"))) int some_other_library() {
  return 0;
}
#endif
