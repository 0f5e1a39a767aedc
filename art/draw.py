#!/usr/bin/env python3
"""Draws every picture of the show "A Minute to Midnight" as 256-colour PCX files, or its icons.

Usage: draw.py OUTDIR [--png]
       draw.py --icons OUTDIR

Writes into OUTDIR one PCX per picture (through Pillow's own PCX writer), the IMGCONV list
(imgconv.lst: groups of output name, input name, transparency, wait value) and the ArcMake list
(arcmake.lst: one QIM name per line). With --png it also writes a PNG of every picture, seen in
the palette it is shown in, for looking at the art. With --icons it writes instead the program's
icon at the desktop's usual sizes, as OUTDIR/<N>x<N>/cartoon.png. The output is the same on every
run.

The story: on New Year's Eve a fox, a bullfinch, a penguin and a snowman wait for midnight in a
snowy town square. The clock board counts the last minute, the bullfinch flies its circles while
the fox chases it and the penguin opens its umbrella against the snow; then the New Year comes,
everyone settles down, and in the quiet night the snowman sweeps the square.
"""

import os
import sys

# The build runs this from the source tree: leave no compiled modules there.
sys.dont_write_bytecode = True

from figures.cast import NIGHT_PICTURE, cast_pictures  # noqa: E402
from figures.icon import ICON_SIZES, icon  # noqa: E402
from figures.palette import KEY, with_show_palette  # noqa: E402

USAGE = "usage: draw.py OUTDIR [--png]\n       draw.py --icons OUTDIR\n"

# The body of a PCX picture is read into a block of at most 65535 bytes, and a picture holds at
# most 65535 pixels.
MAX_BLOCK = 65535
# A PCX file's 128-byte header, and the 256-colour palette after the body: a marker byte and 768.
PCX_HEADER_AND_PALETTE = 128 + 1 + 768
# The entries the show reads.
SHOW_ENTRIES = 142


def write_show(out, png):
    os.makedirs(out, exist_ok=True)
    groups, names = [], []
    for name, img, transparent, wait in cast_pictures():
        w, h = img.size
        assert w * h <= MAX_BLOCK, name
        if transparent:
            assert img.getpixel((0, 0)) == KEY, f"{name}: its top-left pixel must be the key"
        pcx = os.path.join(out, name + ".pcx")
        with_show_palette(img, at_night=(name == NIGHT_PICTURE)).save(pcx, format="PCX")
        assert os.path.getsize(pcx) - PCX_HEADER_AND_PALETTE <= MAX_BLOCK, \
            f"{name}: PCX body too long"
        if png:
            with_show_palette(img, at_night=False).save(os.path.join(out, name + ".png"))
        groups += [name + ".qim", name + ".pcx", str(transparent), str(wait)]
        names.append(name + ".qim")
    assert len(names) == SHOW_ENTRIES and len(set(names)) == SHOW_ENTRIES
    with open(os.path.join(out, "imgconv.lst"), "w", newline="") as f:
        f.write("".join(item + "\r\n" for item in groups))
    with open(os.path.join(out, "arcmake.lst"), "w", newline="") as f:
        f.write("".join(name + "\r\n" for name in names))


def write_icons(out):
    for size in ICON_SIZES:
        folder = os.path.join(out, f"{size}x{size}")
        os.makedirs(folder, exist_ok=True)
        # Written beside its place and renamed over it: an icon is never left half written, and a
        # link where it goes is replaced, not written through.
        path = os.path.join(folder, "cartoon.png")
        partial = path + ".partial"
        try:
            icon(size).save(partial, format="PNG", optimize=True)
            os.replace(partial, path)
        finally:
            if os.path.lexists(partial):
                os.remove(partial)


def main(argv):
    args = argv[1:]
    if len(args) == 2 and args[0] == "--icons":
        write_icons(args[1])
        return 0
    if not args or args[0].startswith("--") or any(a != "--png" for a in args[1:]):
        sys.stderr.write(USAGE)
        return 2
    write_show(args[0], png="--png" in args[1:])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
