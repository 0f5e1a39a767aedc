#!/usr/bin/env python3
"""Puts the program's icons into the web page's folder: icons/cartoon-<N>.png for each size, and
favicon.ico holding the 16, 32 and 48 pixel ones, for the browsers that ask for /favicon.ico.

Usage: site_icons.py ICON_DIR SITE_DIR SIZE...

ICON_DIR holds <N>x<N>/cartoon.png (the native build's show/icons). The icon file keeps each
PNG whole: every browser of today reads PNG images inside an .ico.
"""
import os
import shutil
import struct
import sys

FAVICON_SIZES = (16, 32, 48)


def png_size(data, name):
    # The signature, then the IHDR chunk: length, type, width, height.
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        sys.exit(f"{name} is not a PNG file")
    return struct.unpack(">II", data[16:24])


def icon_file(images):
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries = b""
    for width, height, data in images:
        # A width or height of 256 is written as 0; one plane, 32 bits a pixel.
        entries += struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(data),
                               offset)
        offset += len(data)
    return header + entries + b"".join(data for _, _, data in images)


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    icon_dir, site, sizes = sys.argv[1], sys.argv[2], [int(s) for s in sys.argv[3:]]
    os.makedirs(os.path.join(site, "icons"), exist_ok=True)
    favicon = []
    for size in sizes:
        source = os.path.join(icon_dir, f"{size}x{size}", "cartoon.png")
        with open(source, "rb") as f:
            data = f.read()
        if png_size(data, source) != (size, size):
            sys.exit(f"{source} is not {size} x {size}")
        shutil.copyfile(source, os.path.join(site, "icons", f"cartoon-{size}.png"))
        if size in FAVICON_SIZES:
            favicon.append((size, size, data))
    if len(favicon) != len(FAVICON_SIZES):
        sys.exit(f"favicon.ico needs the sizes {FAVICON_SIZES}")
    with open(os.path.join(site, "favicon.ico"), "wb") as f:
        f.write(icon_file(favicon))


if __name__ == "__main__":
    main()
