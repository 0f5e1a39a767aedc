// The key script's parser (CARTOON_KEYS) over arbitrary text: a script it accepts is one item
// per comma, in non-decreasing tick order, each a key that a keyboard delivers, and written back
// as a timeline writes it, it reads as the same keys.
#include <algorithm>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_host.h"
#include "pc/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto keys = pc::ParseKeyScript(text);
  if (!keys) return 0;
  const size_t items =
      text.empty() ? 0 : 1 + static_cast<size_t>(std::count(text.begin(), text.end(), ','));
  // A "comma" key names a comma without one.
  if (keys->size() != items) fuzz::Finding("items and commas differ in number");
  for (size_t i = 0; i < keys->size(); ++i) {
    if ((*keys)[i].key == 0) fuzz::Finding("a key no keyboard delivers");
    if (i > 0 && (*keys)[i].tick < (*keys)[i - 1].tick) fuzz::Finding("ticks go back");
  }
  if (pc::ParseKeyScript(pc::KeyScriptText(*keys)) != keys) {
    fuzz::Finding("a script written back reads as other keys");
  }
  return 0;
}
