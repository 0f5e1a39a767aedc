#!/usr/bin/env python3
"""Builds the PC's 8 x 8 screen font for code page 866 from a misc-fixed PCF font.

Usage: make_font.py FONT.pcf.gz OUTPUT.cpp

Letters, digits and signs come from the font (public-domain misc-fixed, 5 x 8, Unicode), placed one
column in from the left of the 8 x 8 cell. The box-drawing and block characters (B0h-DFh) are drawn
here so that they join their neighbours across whole cells, as a PC's do.
"""
import gzip
import struct
import sys

PCF_METRICS, PCF_BITMAPS, PCF_BDF_ENCODINGS, PCF_BDF_ACCELERATORS = 4, 8, 32, 256
PCF_ACCELERATORS = 2
PCF_COMPRESSED_METRICS = 0x100

# What the PC shows for the control codes 01h-1Fh and for 7Fh.
CONTROL_SYMBOLS = ("\u0000☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼")


def code_point(code):
    if code < 0x20:
        return ord(CONTROL_SYMBOLS[code])
    if code == 0x7F:
        return 0x2302  # ⌂
    return ord(bytes([code]).decode("cp866"))


class Pcf:
    def __init__(self, data):
        if data[:4] != b"\x01fcp":
            raise SystemExit("not a PCF font")
        (count,) = struct.unpack_from("<i", data, 4)
        self.data = data
        self.tables = {}
        for i in range(count):
            kind, fmt, size, offset = struct.unpack_from("<iiii", data, 8 + 16 * i)
            self.tables[kind] = (fmt, offset)

    def table(self, kind):
        fmt, offset = self.tables[kind]
        (fmt,) = struct.unpack_from("<i", self.data, offset)
        order = ">" if fmt & 4 else "<"
        return fmt, order, offset + 4

    def metrics(self):
        fmt, order, at = self.table(PCF_METRICS)
        result = []
        if fmt & PCF_COMPRESSED_METRICS:
            (n,) = struct.unpack_from(order + "h", self.data, at)
            at += 2
            for i in range(n):
                lsb, rsb, width, ascent, descent = (b - 0x80 for b in self.data[at:at + 5])
                result.append((lsb, rsb, ascent, descent))
                at += 5
        else:
            (n,) = struct.unpack_from(order + "i", self.data, at)
            at += 4
            for i in range(n):
                lsb, rsb, width, ascent, descent, _ = struct.unpack_from(order + "hhhhhH",
                                                                         self.data, at)
                result.append((lsb, rsb, ascent, descent))
                at += 12
        return result

    def bitmaps(self):
        fmt, order, at = self.table(PCF_BITMAPS)
        if not fmt & 8:
            raise SystemExit("PCF bitmaps with the least significant bit first are not handled")
        (n,) = struct.unpack_from(order + "i", self.data, at)
        offsets = struct.unpack_from(order + "%di" % n, self.data, at + 4)
        start = at + 4 + 4 * n + 16
        return offsets, start, 1 << (fmt & 3)

    def encoding(self):
        fmt, order, at = self.table(PCF_BDF_ENCODINGS)
        min2, max2, min1, max1, _ = struct.unpack_from(order + "hhhhh", self.data, at)
        cols = max2 - min2 + 1
        count = cols * (max1 - min1 + 1)
        indices = struct.unpack_from(order + "%dH" % count, self.data, at + 10)

        def lookup(cp):
            b1, b2 = cp >> 8, cp & 0xFF
            if not (min1 <= b1 <= max1 and min2 <= b2 <= max2):
                return None
            index = indices[(b1 - min1) * cols + (b2 - min2)]
            return None if index == 0xFFFF else index

        return lookup

    def font_ascent(self):
        kind = PCF_BDF_ACCELERATORS if PCF_BDF_ACCELERATORS in self.tables else PCF_ACCELERATORS
        fmt, order, at = self.table(kind)
        (ascent,) = struct.unpack_from(order + "i", self.data, at + 8)
        return ascent


def font_glyph(pcf, metrics, bitmaps, lookup, ascent, cp):
    index = lookup(cp)
    if index is None:
        return None
    offsets, start, pad = bitmaps
    lsb, rsb, g_ascent, g_descent = metrics[index]
    width = rsb - lsb
    row_bytes = ((width + 7) // 8 + pad - 1) // pad * pad
    rows = [0] * 8
    for y in range(g_ascent + g_descent):
        row = ascent - g_ascent + y
        line = pcf.data[start + offsets[index] + y * row_bytes:][:row_bytes]
        bits = int.from_bytes(line, "big") >> (8 * row_bytes - width) if width else 0
        for x in range(width):
            column = 1 + lsb + x
            if bits >> (width - 1 - x) & 1 and 0 <= row < 8 and 0 <= column < 8:
                rows[row] |= 0x80 >> column
    return rows


# Arms of a box-drawing character: (left, right, up, down), 0 none, 1 single, 2 double.
BOX = {
    0xB3: (0, 0, 1, 1), 0xB4: (1, 0, 1, 1), 0xB5: (2, 0, 1, 1), 0xB6: (1, 0, 2, 2),
    0xB7: (1, 0, 0, 2), 0xB8: (2, 0, 0, 1), 0xB9: (2, 0, 2, 2), 0xBA: (0, 0, 2, 2),
    0xBB: (2, 0, 0, 2), 0xBC: (2, 0, 2, 0), 0xBD: (1, 0, 2, 0), 0xBE: (2, 0, 1, 0),
    0xBF: (1, 0, 0, 1), 0xC0: (0, 1, 1, 0), 0xC1: (1, 1, 1, 0), 0xC2: (1, 1, 0, 1),
    0xC3: (0, 1, 1, 1), 0xC4: (1, 1, 0, 0), 0xC5: (1, 1, 1, 1), 0xC6: (0, 2, 1, 1),
    0xC7: (0, 1, 2, 2), 0xC8: (0, 2, 2, 0), 0xC9: (0, 2, 0, 2), 0xCA: (2, 2, 2, 0),
    0xCB: (2, 2, 0, 2), 0xCC: (0, 2, 2, 2), 0xCD: (2, 2, 0, 0), 0xCE: (2, 2, 2, 2),
    0xCF: (2, 2, 1, 0), 0xD0: (1, 1, 2, 0), 0xD1: (2, 2, 0, 1), 0xD2: (1, 1, 0, 2),
    0xD3: (0, 1, 2, 0), 0xD4: (0, 2, 1, 0), 0xD5: (0, 2, 0, 1), 0xD6: (0, 1, 0, 2),
    0xD7: (1, 1, 2, 2), 0xD8: (2, 2, 1, 1), 0xD9: (1, 0, 1, 0), 0xDA: (0, 1, 0, 1),
}


def box_glyph(arms):
    left, right, up, down = arms
    cells = [[0] * 8 for _ in range(8)]
    # A single line runs through row/column 3, a double line through 2 and 4; every arm reaches
    # from its edge across the middle (rows/columns 2-4 when a double line meets there).
    lines = {1: (3,), 2: (2, 4)}
    low, high = (2, 4) if 2 in arms else (3, 3)
    for weight, span in ((up, range(0, high + 1)), (down, range(low, 8))):
        for x in lines.get(weight, ()):
            for y in span:
                cells[y][x] = 1
    for weight, span in ((left, range(0, high + 1)), (right, range(low, 8))):
        for y in lines.get(weight, ()):
            for x in span:
                cells[y][x] = 1
    return [sum(0x80 >> x for x in range(8) if row[x]) for row in cells]


def block_glyph(code):
    if code in (0xB0, 0xB1, 0xB2):
        patterns = {0xB0: (0x88, 0x22), 0xB1: (0xAA, 0x55), 0xB2: (0x77, 0xDD)}
        a, b = patterns[code]
        return [a if y % 2 == 0 else b for y in range(8)]
    return {
        0xDB: [0xFF] * 8,
        0xDC: [0] * 4 + [0xFF] * 4,
        0xDD: [0xF0] * 8,
        0xDE: [0x0F] * 8,
        0xDF: [0xFF] * 4 + [0] * 4,
    }[code]


def main():
    source, output = sys.argv[1], sys.argv[2]
    opener = gzip.open if source.endswith(".gz") else open
    with opener(source, "rb") as f:
        pcf = Pcf(f.read())
    metrics, bitmaps, lookup, ascent = pcf.metrics(), pcf.bitmaps(), pcf.encoding(), pcf.font_ascent()
    glyphs = []
    for code in range(256):
        if code in BOX:
            rows = box_glyph(BOX[code])
        elif code in (0xB0, 0xB1, 0xB2, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF):
            rows = block_glyph(code)
        elif code in (0, 0x20, 0xFF):
            rows = [0] * 8
        else:
            rows = font_glyph(pcf, metrics, bitmaps, lookup, ascent, code_point(code))
            if rows is None:
                rows = font_glyph(pcf, metrics, bitmaps, lookup, ascent, ord("?"))
        glyphs.append(rows)
    with open(output, "w") as out:
        out.write("// Generated by platform/make_font.py from %s; do not edit.\n" % source.split("/")[-1])
        out.write('#include "platform/font.h"\n\nnamespace pc {\n\nnamespace {\n\n')
        out.write("const uint8_t kGlyphs[256][8] = {\n")
        for code, rows in enumerate(glyphs):
            out.write("    {%s},  // %02Xh\n" % (", ".join("0x%02X" % r for r in rows), code))
        out.write("};\n\n}  // namespace\n\n")
        out.write("const uint8_t* Glyph8x8(uint8_t code) { return kGlyphs[code]; }\n\n")
        out.write("}  // namespace pc\n")


if __name__ == "__main__":
    main()
