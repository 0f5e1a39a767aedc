/*
 * Allocates colour tables of three bytes an entry and hands such bytes on to the DAC.
 */
#include "engine/palette.h"

#include <string>

#include "common/int_to_str.h"
#include "engine/engine_failure.h"
#include "pc/pc.h"

namespace engine {

std::unique_ptr<Palette> Palette::Create(uint16_t count) {
  const auto what = [&] { return "a palette of " + common::IntToStr(count) + " colours"; };
  std::unique_ptr<Palette> palette = NewOrOverflow<Palette>(what);
  // Widened before multiplying: the largest count, 65535, takes 196605 bytes, more than 16 bits
  // hold.
  palette->colors =
      common::NewArrayOrFail<uint8_t>(size_t{count} * 3, exit_codes::kHeapOverflow, what);
  palette->count = count;
  return palette;
}

void UploadPalette(const uint8_t* colors, uint8_t first, uint16_t count) {
  pc::DacWrite(first, colors, count);
}

}  // namespace engine
