"""Writes a PPM picture of at most 256 colours as an 8-bit PCX file with Pillow.

Usage: pillow_pcx.py SOURCE.ppm OUTPUT.pcx

The palette holds exactly the picture's colours, so every pixel keeps its colour.
"""
import sys

from PIL import Image

source = Image.open(sys.argv[1]).convert("RGB")
pixels = list(source.getdata())
colours = sorted(set(pixels))
index = {colour: i for i, colour in enumerate(colours)}
picture = Image.new("P", source.size)
picture.putdata([index[colour] for colour in pixels])
palette = [component for colour in colours for component in colour]
picture.putpalette(palette + [0] * (768 - len(palette)))
picture.save(sys.argv[2], format="PCX")
