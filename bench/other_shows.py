"""Makes shows unlike our own for the recording's benchmark, from the kit of our show (qpk kit):
the same cast and script over pictures and palettes the encoder meets in other people's shows.
Every picture is made from a fixed seed, so each run makes the same archives.

    other_shows.py KIT OUT    # OUT/<name>/ for each show: its kit, ready for `qpk build`

- dithered: the two backgrounds a photograph-like scene (smooth light and colour with grain),
  dithered by error diffusion onto the show's palette: every pixel behind a figure differs from
  its neighbours.
- near: every palette 256 colours a step or two apart, ordered as a ramp, and the backgrounds
  dithered gradients over all of them: many colours that differ by one DAC step.
- flat: the backgrounds a few large areas of one colour each, and a palette in which every colour
  stands at two indices, as palettes drawn by hand often have.
"""

import math
import os
import random
import shutil
import sys

from PIL import Image

BACKGROUNDS = ("back1", "back2")
NIGHT = "shics"  # the closing scene fades to this picture's palette


def pictures(kit):
    return sorted(f[:-4] for f in os.listdir(kit) if f.endswith(".png"))


def dac_colour(r, g, b):
    """A 6-bit DAC colour as the kit's 8-bit palette writes it."""
    return tuple((c << 2) | (c >> 4) for c in (r, g, b))


def set_palette(path, palette):
    image = Image.open(path)
    transparency = image.info.get("transparency")
    image = image.copy()
    image.putpalette([c for colour in palette for c in colour])
    if transparency is not None:
        image.save(path, transparency=transparency)
    else:
        image.save(path)


def diffuse(field, width, height, levels):
    """Floyd-Steinberg over a field of values in [0, levels - 1]: the nearest index, its error
    carried to the pixels right and below."""
    out = bytearray(width * height)
    row = list(field[0:width])
    below = [0.0] * width
    for y in range(height):
        for x in range(width):
            value = row[x]
            index = min(levels - 1, max(0, int(round(value))))
            out[y * width + x] = index
            error = value - index
            if x + 1 < width:
                row[x + 1] += error * 7 / 16
            if x > 0:
                below[x - 1] += error * 3 / 16
            below[x] += error * 5 / 16
            if x + 1 < width:
                below[x + 1] += error / 16
        if y + 1 < height:
            row = [field[(y + 1) * width + x] + below[x] for x in range(width)]
            below = [0.0] * width
    return out


def photograph(seed, palette_of):
    """A scene of soft light and colour with grain, as RGB, dithered onto palette_of's colours."""
    rng = random.Random(seed)
    width, height = 320, 200
    waves = [(rng.uniform(0.005, 0.05), rng.uniform(0.005, 0.05), rng.uniform(0, 6.3),
              rng.uniform(20, 60)) for _ in range(6)]
    image = Image.new("RGB", (width, height))
    pixels = []
    for y in range(height):
        for x in range(width):
            light = sum(a * math.sin(fx * x + fy * y + p) for fx, fy, p, a in waves) / 3
            grain = rng.gauss(0, 10)
            r = 110 + light + 0.6 * y - 0.2 * x + grain
            g = 100 + 0.8 * light + 0.3 * x * math.sin(y / 37) + grain
            b = 140 - 0.5 * light + 0.4 * y + grain
            pixels.append(tuple(min(255, max(0, int(c))) for c in (r, g, b)))
    image.putdata(pixels)
    return image.quantize(palette=palette_of, dither=Image.Dither.FLOYDSTEINBERG)


def make_dithered(kit):
    palette_of = Image.open(os.path.join(kit, "back2.png"))
    for seed, name in enumerate(BACKGROUNDS):
        picture = photograph(seed + 1, palette_of)
        picture.putpalette(palette_of.getpalette())
        picture.save(os.path.join(kit, name + ".png"))


def make_near(kit):
    # A ramp through the DAC's cube, each colour a step or two from the one before.
    evening = [dac_colour(i // 4, min(63, i // 4 + (i & 1)), min(63, i // 4 + ((i >> 1) & 1)))
               for i in range(256)]
    night = [dac_colour(i // 8, i // 8 + (i & 1), i // 6 + ((i >> 1) & 1)) for i in range(256)]
    for name in pictures(kit):
        set_palette(os.path.join(kit, name + ".png"), night if name == NIGHT else evening)
    rng = random.Random(7)
    width, height = 320, 200
    for seed, name in enumerate(BACKGROUNDS):
        angle = 0.4 + seed
        field = []
        for y in range(height):
            for x in range(width):
                along = (x * math.cos(angle) + y * math.sin(angle)) / 380
                field.append(255 * (0.5 + 0.45 * math.sin(3 * along + seed)) +
                             rng.uniform(-1.5, 1.5))
        picture = Image.new("P", (width, height))
        picture.putdata(list(diffuse(field, width, height, 256)))
        picture.putpalette([c for colour in evening for c in colour])
        picture.save(os.path.join(kit, name + ".png"))


def make_flat(kit):
    palette = Image.open(os.path.join(kit, "back2.png")).getpalette()
    night = Image.open(os.path.join(kit, NIGHT + ".png")).getpalette()
    # Index 2k + 1 shows the colour of 2k.
    doubled = lambda p: [p[3 * (i & ~1) + c] for i in range(256) for c in range(3)]
    for name in pictures(kit):
        image_palette = night if name == NIGHT else palette
        set_palette(os.path.join(kit, name + ".png"),
                    [tuple(doubled(image_palette)[3 * i:3 * i + 3]) for i in range(256)])
    rng = random.Random(11)
    for name in BACKGROUNDS:
        picture = Image.new("P", (320, 200), rng.randrange(2, 256))
        # Bands of sky and ground, then a few blocks and discs over them.
        for top in range(0, 200, 40):
            picture.paste(rng.randrange(2, 256), (0, top, 320, top + rng.randrange(20, 40)))
        for _ in range(7):
            x, y = rng.randrange(0, 280), rng.randrange(0, 160)
            w, h = rng.randrange(30, 120), rng.randrange(20, 80)
            picture.paste(rng.randrange(2, 256), (x, y, min(320, x + w), min(200, y + h)))
        picture.putpalette(doubled(palette))
        picture.save(os.path.join(kit, name + ".png"))


SHOWS = {"dithered": make_dithered, "near": make_near, "flat": make_flat}


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    kit, out = argv[1], argv[2]
    for name, make in SHOWS.items():
        target = os.path.join(out, name)
        shutil.rmtree(target, ignore_errors=True)
        shutil.copytree(kit, target)
        make(target)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
