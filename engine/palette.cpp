#include "engine/palette.h"

#include <new>
#include <string>

#include "common/int_to_str.h"
#include "engine/engine_failure.h"
#include "platform/pc.h"

namespace engine {

std::unique_ptr<Palette> Palette::Create(uint16_t count) {
  std::unique_ptr<Palette> palette(new (std::nothrow) Palette);
  if (palette) palette->colors.reset(new (std::nothrow) uint8_t[size_t{count} * 3]);
  if (!palette || !palette->colors)
    HeapOverflow("a palette of " + common::IntToStr(count) + " colours");
  palette->count = count;
  return palette;
}

void UploadPalette(const uint8_t* colors, uint8_t first, uint16_t count) {
  pc::DacWrite(first, colors, count);
}

}  // namespace engine
