#!/usr/bin/env python3
"""Writes the window's icon, the show's fox under the moon, as a C++ source of its pixels.

Usage: make_icon.py ARTDIR SIZE OUTPUT.cpp

ARTDIR is the show's art (the folder of figures/); its icon at SIZE x SIZE, the very picture that
draw.py --icons writes, becomes WindowIcon() in OUTPUT.cpp: 32-bit pixels 0xAARRGGBB, rows top
first, 0 where it is transparent. The program then carries its icon and reads no file for it.
"""

import os
import sys

# The build runs this from the source tree: leave no compiled modules there.
sys.dont_write_bytecode = True

PIXELS_PER_LINE = 8


def source(size, rgba):
    pixels = []
    for r, g, b, a in rgba:
        pixels.append(0 if a == 0 else (a << 24) | (r << 16) | (g << 8) | b)
    lines = []
    for start in range(0, len(pixels), PIXELS_PER_LINE):
        chunk = pixels[start:start + PIXELS_PER_LINE]
        lines.append("    " + ", ".join(f"0x{p:08X}u" for p in chunk) + ",")
    body = "\n".join(lines)
    return f"""// Made by host/window/make_icon.py from the show's art: the window's icon.
#include "host/window/window_icon.h"

namespace host::window {{

namespace {{

constexpr uint32_t kPixels[{size} * {size}] = {{
{body}
}};

}}  // namespace

IconPixels WindowIcon() {{
  return {{{size}, {size}, kPixels}};
}}

}}  // namespace host::window
"""


def main(argv):
    if len(argv) != 4 or not argv[2].isdigit():
        sys.stderr.write("usage: make_icon.py ARTDIR SIZE OUTPUT.cpp\n")
        return 2
    art, size, output = argv[1], int(argv[2]), argv[3]
    sys.path.insert(0, os.path.abspath(art))
    from figures.icon import ICON_SIZES, icon  # noqa: E402

    if size not in ICON_SIZES:
        sys.stderr.write(f"make_icon.py: the art draws the icon at {ICON_SIZES}, not at {size}\n")
        return 2
    picture = icon(size)
    text = source(size, list(picture.getdata()))
    # Written beside its place and renamed over it, so a build never compiles half a file.
    partial = output + ".partial"
    with open(partial, "w", newline="\n") as f:
        f.write(text)
    os.replace(partial, output)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
