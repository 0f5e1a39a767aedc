/*
 * Turns UTF-8 text into code page 866 bytes and puts single bytes on the emulated screen at a
 * cursor. Teletype sorts control codes from characters, and vga.mode decides whether a character
 * becomes a text cell or a drawn glyph. Both modes share the cursor in TextScreen, which must
 * already lie inside the current mode's grid, since it indexes memory directly. Advancing past the
 * last row goes through LineFeed to ScrollUp, which brings the cursor back into range.
 */
#include "teletype.h"

#include <algorithm>
#include <cstring>

#include "base/font.h"
#include "keys.h"

namespace pc::detail {

namespace {

// In mode 13h the teletype draws 8 x 8 glyphs: 40 columns of 25 rows.
constexpr int kGlyphSize = 8;
constexpr int kGraphicsColumns = vga::kScreenWidth / kGlyphSize;
// The teletype's colour in mode 13h: 7, the default attribute's foreground; the rest of the
// cell is colour 0.
constexpr uint8_t kTeletypeColor = 7;

// Unicode of the characters 80h-FFh.
constexpr std::array<char16_t, 128> kCp866High = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B,
    0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433,
    0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B,
    0x044C, 0x044D, 0x044E, 0x044F, 0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0};

// The position in the table is the code less 80h: U+041D stands at index 13 and so gives 8Dh.
uint8_t ToCp866(char32_t c) {
  if (c < 0x80) return static_cast<uint8_t>(c);
  for (size_t i = 0; i < kCp866High.size(); ++i) {
    if (kCp866High[i] == c) return static_cast<uint8_t>(0x80 + i);
  }
  return '?';
}

void ScrollUp(VgaAdapter& vga, TextScreen& text) {
  if (vga.mode == kGraphicsMode) {
    constexpr size_t kRowBytes = vga::kScreenWidth * kGlyphSize;
    auto& graphics = vga.graphics;
    // Source and destination overlap, hence memmove.
    std::memmove(graphics.data(), graphics.data() + kRowBytes, graphics.size() - kRowBytes);
    std::fill(graphics.end() - kRowBytes, graphics.end(), uint8_t{0});
  } else {
    std::copy(text.cells.begin() + kTextColumns, text.cells.end(), text.cells.begin());
    // Blank cells rather than zeros: characters written here later keep the attribute they find.
    std::fill(text.cells.end() - kTextColumns, text.cells.end(), kBlankCell);
  }
}

// The column stays as it is; only a carriage return or a wrap resets it.
void LineFeed(VgaAdapter& vga, TextScreen& text) {
  if (++text.cursorRow == kTextRows) {
    ScrollUp(vga, text);
    text.cursorRow = kTextRows - 1;
  }
}

void DrawGlyph(VgaAdapter& vga, const TextScreen& text, uint8_t code) {
  const uint8_t* glyph = vga::Glyph8x8(code);
  // With 320 pixels to a line, row 1, column 2 starts at 1 * 8 * 320 + 2 * 8 = 2576.
  uint8_t* cell = vga.graphics.data() + (text.cursorRow * kGlyphSize * vga::kScreenWidth) +
                  text.cursorColumn * kGlyphSize;
  for (int y = 0; y < kGlyphSize; ++y, cell += vga::kScreenWidth) {
    for (int x = 0; x < kGlyphSize; ++x) {
      // Clear bits are written too, so a space erases the glyph under it. Bit 7 is the leftmost
      // pixel.
      cell[x] = (glyph[y] & (0x80 >> x)) ? kTeletypeColor : uint8_t{0};
    }
  }
}

}  // namespace

std::string Utf8ToCp866(std::string_view text) {
  std::string out;
  // Each pass takes at least one byte and writes exactly one, so the result never outgrows the
  // input.
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<uint8_t>(text[i]);
    const size_t length = lead < 0x80    ? 1
                          : lead >= 0xF0 ? 4
                          : lead >= 0xE0 ? 3
                          : lead >= 0xC0 ? 2
                                         : 0;
    char32_t c = length == 1   ? lead
                 : length == 2 ? lead & 0x1Fu
                 : length == 3 ? lead & 0x0Fu
                               : lead & 0x07u;
    // A stray continuation byte has length 0, and a sequence cut off by the end of the text is
    // refused before its missing bytes are read.
    bool valid = length != 0 && i + length <= text.size();
    for (size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<uint8_t>(text[i + k]);
      valid = (next & 0xC0) == 0x80;
      // For D0 9D, 10h shifted by six bits and joined with 1Dh gives U+041D.
      c = (c << 6) | (next & 0x3Fu);
    }
    // An over-long form of an ASCII character could smuggle a control code in.
    if (length > 1 && c < 0x80) valid = false;
    out.push_back(static_cast<char>(valid ? ToCp866(c) : '?'));
    // After a malformed lead only one byte is skipped, so the next may start a character of its
    // own: a cut-off E2 82 gives two question marks.
    i += valid ? length : 1;
  }
  return out;
}

void Teletype(VgaAdapter& vga, TextScreen& text, uint8_t code) {
  switch (code) {
    case 7:  // the bell sounds and writes nothing
      return;
    case kBackspaceAscii:
      // Only the cursor moves, and not past the row's start; the character stays until something
      // is written over it.
      if (text.cursorColumn > 0) --text.cursorColumn;
      return;
    case '\n':
      LineFeed(vga, text);
      return;
    case '\r':
      text.cursorColumn = 0;
      return;
    default:
      break;
  }
  const int columns = vga.mode == kGraphicsMode ? kGraphicsColumns : kTextColumns;
  if (vga.mode == kGraphicsMode) {
    DrawGlyph(vga, text, code);
  } else {
    // The teletype writes the character and keeps the cell's attribute.
    uint16_t& cell = text.cells[text.cursorRow * kTextColumns + text.cursorColumn];
    cell = static_cast<uint16_t>((cell & 0xFF00) | code);
  }
  // The wrap comes right after the last column is filled, so a character in the bottom right
  // corner scrolls the screen at once.
  if (++text.cursorColumn == columns) {
    text.cursorColumn = 0;
    LineFeed(vga, text);
  }
}

}  // namespace pc::detail
