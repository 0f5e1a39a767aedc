#!/usr/bin/env python3
"""Builds the PC's screen fonts for code page 866 from two PSF console fonts.

Usage: make_font.py FONT8x8.psf[.gz] FONT8x16.psf[.gz] OUTPUT.cpp

The 8 x 8 font is the one the BIOS's teletype draws with in mode 13h; the 8 x 16 font is the text
mode's. Every one of the 256 positions is taken from the font, none is drawn here. A font that
carries a Unicode table (PSF1 or PSF2) is mapped through it: each code of code page 866 takes the
glyph the table gives its character. A font without a table must hold its glyphs in code page 866
order already. A position the font cannot fill stops the build.
"""
import gzip
import struct
import sys

PSF1_MAGIC = b"\x36\x04"
PSF1_MODE512, PSF1_MODEHASTAB = 0x01, 0x02
PSF1_SEPARATOR, PSF1_START_SEQUENCE = 0xFFFF, 0xFFFE
PSF2_MAGIC = b"\x72\xb5\x4a\x86"
PSF2_HAS_UNICODE_TABLE = 0x01
PSF2_SEPARATOR, PSF2_START_SEQUENCE = 0xFF, 0xFE

# What the PC shows for the control codes 01h-1Fh and for 7Fh. Code 00h shows an empty cell.
CONTROL_SYMBOLS = "\u0000☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
# Fonts name a few of those pictures by a neighbouring character of the same shape.
ALTERNATES = {0x25BA: (0x25B6,), 0x25C4: (0x25C0,)}


def code_points(code):
    if code < 0x20:
        cp = ord(CONTROL_SYMBOLS[code])
    elif code == 0x7F:
        cp = 0x2302  # ⌂
    else:
        cp = ord(bytes([code]).decode("cp866"))
    return (cp,) + ALTERNATES.get(cp, ())


class Psf:
    """The glyphs of a PSF font and, when it has one, its Unicode table."""

    def __init__(self, path):
        opener = gzip.open if path.endswith(".gz") else open
        with opener(path, "rb") as f:
            data = f.read()
        self.path = path
        self.unicode = None  # code point -> glyph index
        if data[:2] == PSF1_MAGIC:
            mode, self.height = data[2], data[3]
            self.width, self.count, self.row_bytes = 8, 512 if mode & PSF1_MODE512 else 256, 1
            start = 4
            glyph_bytes = self.height
            table = start + self.count * glyph_bytes
            self.glyphs = data[start:table]
            if mode & PSF1_MODEHASTAB:
                self.unicode = self._psf1_table(data, table)
        elif data[:4] == PSF2_MAGIC:
            _, header, flags, self.count, glyph_bytes, self.height, self.width = struct.unpack_from(
                "<7I", data, 4)
            self.row_bytes = (self.width + 7) // 8
            table = header + self.count * glyph_bytes
            self.glyphs = data[header:table]
            if flags & PSF2_HAS_UNICODE_TABLE:
                self.unicode = self._psf2_table(data, table)
        else:
            raise SystemExit("%s: not a PSF font" % path)
        self.glyph_bytes = glyph_bytes
        if len(self.glyphs) != self.count * glyph_bytes:
            raise SystemExit("%s: the font ends inside its glyphs" % path)

    def _psf1_table(self, data, at):
        table = {}
        for index in range(self.count):
            single = True
            while True:
                if at + 2 > len(data):
                    raise SystemExit("%s: the Unicode table ends early" % self.path)
                (value,) = struct.unpack_from("<H", data, at)
                at += 2
                if value == PSF1_SEPARATOR:
                    break
                if value == PSF1_START_SEQUENCE:
                    single = False  # sequences of combined characters name no single code
                elif single:
                    table.setdefault(value, index)
        return table

    def _psf2_table(self, data, at):
        table = {}
        for index in range(self.count):
            end = data.index(bytes([PSF2_SEPARATOR]), at)
            entry = data[at:end]
            at = end + 1
            singles = entry.split(bytes([PSF2_START_SEQUENCE]))[0]
            for ch in singles.decode("utf-8"):
                table.setdefault(ord(ch), index)
        return table

    def rows(self, code):
        """The glyph of a code page 866 code as rows of 8 bits, most significant bit leftmost."""
        if code == 0:
            return [0] * self.height
        if self.unicode is None:
            if self.count < 256:
                raise SystemExit("%s: fewer than 256 glyphs and no Unicode table" % self.path)
            index = code
        else:
            index = next((self.unicode[cp] for cp in code_points(code) if cp in self.unicode), None)
            if index is None:
                raise SystemExit("%s: no glyph for code %02Xh (U+%04X)" %
                                 (self.path, code, code_points(code)[0]))
        glyph = self.glyphs[index * self.glyph_bytes:(index + 1) * self.glyph_bytes]
        return [glyph[y * self.row_bytes] for y in range(self.height)]


def write_table(out, name, font):
    if font.height == 16:
        out.write("const Glyph16 %s[256] = {\n" % name)
    else:
        out.write("const uint8_t %s[256][%d] = {\n" % (name, font.height))
    for code in range(256):
        rows = font.rows(code)
        out.write("    {%s},  // %02Xh\n" % (", ".join("0x%02X" % r for r in rows), code))
    out.write("};\n\n")


def main():
    small, large, output = sys.argv[1], sys.argv[2], sys.argv[3]
    fonts = [(Psf(small), 8, "kGlyphs8x8"), (Psf(large), 16, "kGlyphs8x16")]
    for font, height, _ in fonts:
        if font.width != 8 or font.height != height:
            raise SystemExit("%s: %d x %d glyphs, not 8 x %d" %
                             (font.path, font.width, font.height, height))
    with open(output, "w") as out:
        out.write("// Generated by base/make_font.py from %s and %s; do not edit.\n" %
                  (small.split("/")[-1], large.split("/")[-1]))
        out.write('#include "base/font.h"\n\nnamespace vga {\n\nnamespace {\n\n')
        for font, _, name in fonts:
            write_table(out, name, font)
        out.write("}  // namespace\n\n")
        out.write("const uint8_t* Glyph8x8(uint8_t code) { return kGlyphs8x8[code]; }\n")
        out.write("const Glyph16& Glyph8x16(uint8_t code) { return kGlyphs8x16[code]; }\n\n")
        out.write("}  // namespace vga\n")


if __name__ == "__main__":
    main()
