// Palettes as a maker's programs hold them, and pictures of colours brought to a palette: the
// GIMP palette file (.gpl) of a kit, and the nearest colours (with ordered dithering on request)
// that `qpk build` gives a picture that is not indexed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qpk {

// A GIMP palette of the colours (6-bit DAC components, 3 a colour), each widened as the screen
// shows it, named name, each colour named by its index.
std::string GplText(const std::vector<uint8_t>& dac, const std::string& name);

// The colours of a GIMP palette as DAC values (each 8-bit component's top 6 bits), 256 colours,
// those the file does not give black; false with the reason for a file that is no such palette
// or gives more than 256 colours.
bool ReadGpl(std::string_view text, std::vector<uint8_t>& dac, std::string& error);

// The index of each pixel's nearest colour of the palette (256 colours of DAC values, compared as
// the screen shows them), for red, green, blue and alpha of each pixel; alpha is not looked at.
// With dither, a 4 x 4 ordered pattern shifts each pixel's colour before it is matched, so that
// areas between two colours of the palette mix them.
std::vector<uint8_t> NearestColours(const std::vector<uint8_t>& rgba, int width,
                                    const std::vector<uint8_t>& dac, bool dither);

}  // namespace qpk
