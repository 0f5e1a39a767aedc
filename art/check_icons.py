#!/usr/bin/env python3
"""Checks the program's icons as draw.py --icons wrote them.

Usage: check_icons.py ICONDIR SIZE...

Each SIZE must have ICONDIR/<SIZE>x<SIZE>/cartoon.png: a PNG of SIZE x SIZE pixels with an alpha
channel, fully transparent at its corners (outside the rounded tile) and opaque at its middle,
with no half-transparent pixel and no colour outside the show's palette (a blurred or smoothed
enlargement would make both). The sizes must be the ones the drawing makes, and no others lie in
ICONDIR. Prints every fault found; exits with 1 if there was one.
"""

import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from PIL import Image  # noqa: E402

from figures.icon import ICON_SIZES  # noqa: E402
from figures.palette import with_show_palette  # noqa: E402


def show_colours():
    """The show's evening palette in 8-bit colours, as the icons carry them."""
    shown = with_show_palette(Image.new("P", (1, 1)), at_night=False).getpalette()
    return {tuple(shown[i:i + 3]) for i in range(0, len(shown), 3)}


def faults_of(path, size, colours):
    if not os.path.isfile(path):
        return ["missing"]
    with Image.open(path) as img:
        if img.format != "PNG":
            return [f"a {img.format} file, not a PNG"]
        faults = []
        if img.size != (size, size):
            faults.append(f"{img.size[0]} x {img.size[1]} pixels")
        if "A" not in img.getbands() and "transparency" not in img.info:
            return faults + ["no alpha channel"]
        rgba = img.convert("RGBA")
    alpha = rgba.getchannel("A")
    w, h = rgba.size
    for corner in ((0, 0), (w - 1, 0), (0, h - 1), (w - 1, h - 1)):
        if alpha.getpixel(corner) != 0:
            faults.append(f"corner {corner} not transparent")
    if alpha.getpixel((w // 2, h // 2)) != 255:
        faults.append("middle not opaque")
    soft = sum(count for count, a in alpha.getcolors() if a not in (0, 255))
    if soft:
        faults.append(f"{soft} half-transparent pixels")
    foreign = {(r, g, b) for _count, (r, g, b, a) in rgba.getcolors(w * h) if a == 255} - colours
    if foreign:
        faults.append(f"{len(foreign)} colours outside the show's palette")
    return faults


def main(argv):
    if len(argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    folder, sizes = argv[1], [int(size) for size in argv[2:]]
    faults = []
    if sorted(sizes) != sorted(ICON_SIZES):
        faults.append(f"sizes asked for {sizes}, drawn {list(ICON_SIZES)}")
    expected = {f"{size}x{size}" for size in sizes}
    for extra in sorted(set(os.listdir(folder)) - expected) if os.path.isdir(folder) else []:
        faults.append(f"{extra}: not one of the sizes")
    colours = show_colours()
    for size in sizes:
        path = os.path.join(folder, f"{size}x{size}", "cartoon.png")
        faults += [f"{path}: {fault}" for fault in faults_of(path, size, colours)]
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
