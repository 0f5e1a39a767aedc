#!/usr/bin/env python3
"""Checks make_font.py on small PSF fonts made here: glyphs are placed by the font's Unicode table
when it has one and in their own order when it has none, and a font that lacks a code page 866
position stops the build with a line naming it.

Usage: make_font_test.py MAKE_FONT.py
"""
import gzip
import os
import re
import struct
import subprocess
import sys
import tempfile

MAKE_FONT = sys.argv[1]
CONTROL = "\u0000☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"


def character(code):
    if code < 0x20:
        return CONTROL[code]
    if code == 0x7F:
        return "\u2302"
    return bytes([code]).decode("cp866")


def psf2(glyph_rows, height, table=None):
    """A PSF2 font of 8-pixel rows; table[i] is the text glyph i stands for."""
    flags = 1 if table is not None else 0
    data = struct.pack("<8I", 0x864AB572, 0, 32, flags, len(glyph_rows), height, height, 8)
    for rows in glyph_rows:
        data += bytes(rows)
    if table is not None:
        for chars in table:
            data += chars.encode("utf-8") + b"\xff"
    return data


def psf1(glyph_rows, height, table):
    """A PSF1 font of 256 glyphs with a Unicode table of one code point a glyph."""
    data = bytes([0x36, 0x04, 0x02, height])
    for rows in glyph_rows:
        data += bytes(rows)
    for chars in table:
        data += b"".join(struct.pack("<H", ord(c)) for c in chars) + b"\xff\xff"
    return data


def run(small, large):
    with tempfile.TemporaryDirectory() as temp:
        paths = []
        for name, data in (("small.psf.gz", small), ("large.psf", large)):
            path = os.path.join(temp, name)
            opener = gzip.open if name.endswith(".gz") else open
            with opener(path, "wb") as f:
                f.write(data)
            paths.append(path)
        output = os.path.join(temp, "glyphs.cpp")
        done = subprocess.run([sys.executable, MAKE_FONT, *paths, output], capture_output=True,
                              text=True)
        if done.returncode != 0:
            return None, done.stderr
        with open(output) as f:
            text = f.read()
    tables = {}
    for name, body in re.findall(r"(kGlyphs8x\d+)\[256\][^=]*= \{\n(.*?)\n\};", text, re.S):
        tables[name] = [[int(v, 16) for v in re.findall(r"0x([0-9A-F]{2})", line.split("//")[0])]
                        for line in body.splitlines()]
    return tables, ""


failures = []


def expect(condition, what):
    if not condition:
        failures.append(what)


def main():
    # Glyph i of each font has every row i: which glyph lands at a code shows in its rows.
    small_rows = [[i] * 8 for i in range(256)]
    large_rows = [[i] * 16 for i in range(256)]
    in_order = [character(code) for code in range(256)]

    # Without a table the glyphs are taken in their own order; code 00h stays blank.
    tables, error = run(psf2(small_rows, 8), psf2(large_rows, 16))
    expect(tables is not None, "fonts without a table are refused: " + error)
    if tables:
        for code in range(256):
            want = 0 if code == 0 else code
            expect(tables["kGlyphs8x8"][code] == [want] * 8, "8 x 8 code %02Xh" % code)
            expect(tables["kGlyphs8x16"][code] == [want] * 16, "8 x 16 code %02Xh" % code)

    # With a table, in reverse order and with the triangles under their other names, each code
    # takes the glyph its character names, in PSF1 and in PSF2 alike.
    reverse = list(reversed(in_order))
    reverse = ["▶" if c == "►" else "◀" if c == "◄" else c for c in reverse]
    tables, error = run(psf1(small_rows, 8, reverse), psf2(large_rows, 16, reverse))
    expect(tables is not None, "fonts with a table are refused: " + error)
    if tables:
        for code in range(1, 256):
            expect(tables["kGlyphs8x8"][code] == [255 - code] * 8, "PSF1 table, code %02Xh" % code)
            expect(tables["kGlyphs8x16"][code] == [255 - code] * 16, "PSF2 table, code %02Xh" % code)

    # A table without the Cyrillic capital Zhe (86h) leaves that position empty: refused.
    lacking = [("?" if c == "Ж" else c) for c in in_order]
    tables, error = run(psf2(small_rows, 8), psf2(large_rows, 16, lacking))
    expect(tables is None and "86h" in error, "a font without 86h is taken: " + error)

    # Glyphs of the wrong height for their place are refused.
    tables, error = run(psf2(large_rows, 16), psf2(large_rows, 16))
    expect(tables is None and "not 8 x 8" in error, "16 rows taken for 8: " + error)

    for failure in failures:
        print(failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
