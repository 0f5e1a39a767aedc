#!/usr/bin/env python3
"""Draws every picture of the show "A Minute to Midnight" as 256-colour PCX files.

Usage: draw.py OUTDIR [--png]

Writes into OUTDIR one PCX per picture (through Pillow's own PCX writer), the IMGCONV list
(imgconv.lst: groups of output name, input name, transparency, wait value) and the ArcMake list
(arcmake.lst: one QIM name per line). With --png it also writes a PNG of every picture, seen in
the palette it is shown in, for looking at the art. The output is the same on every run.

The story: on New Year's Eve a fox, a bullfinch, a penguin and a snowman wait for midnight in a
snowy town square. The clock board counts the last minute, the bullfinch flies its circles while
the fox chases it and the penguin opens its umbrella against the snow; then the New Year comes,
everyone settles down, and in the quiet night the snowman sweeps the square.
"""

import math
import os
import random
import sys

from PIL import Image, ImageDraw, ImageFont

FONT_DIR = "/usr/share/fonts/truetype/dejavu/"

# The screen of VGA mode 13h and the ground line on which every figure stands. The figures'
# places in the show put the bottom row of each figure's frames on this row.
SCREEN_W, SCREEN_H = 320, 200
GROUND = 195

# ---------------------------------------------------------------------------------------------
# The palette: one master palette of 6-bit DAC colours (0..63) shared by every picture, and its
# night version, carried only by the "Good night!" picture, whose palette the closing scene fades
# toward. Night keeps what glows (lit windows, lamps, stars, fire) and darkens the rest.


class Palette:
    def __init__(self):
        self.day = [(0, 0, 0)] * 256
        self.night = [None] * 256
        self.next = 0
        self.index = {}

    def add(self, name, rgb, night=None):
        assert self.next < 255, "the palette is full"
        i = self.next
        self.next += 1
        self.day[i] = rgb
        self.night[i] = night
        self.index[name] = i
        return i

    def __getitem__(self, name):
        return self.index[name]

    def rgb6(self, at_night):
        out = []
        for i in range(256):
            c = self.day[i]
            if at_night:
                c = self.night[i] if self.night[i] is not None else darken(c)
            out.append(c)
        return out


def darken(c):
    r, g, b = c
    return (round(r * 0.42), round(g * 0.46), min(63, round(b * 0.62 + 3)))


def lerp(a, b, t):
    return tuple(round(a[k] + (b[k] - a[k]) * t) for k in range(3))


P = Palette()
KEY = P.add("key", (0, 0, 0), (0, 0, 0))  # transparent pictures keep it at their top left
INK = P.add("ink", (2, 2, 6), (1, 1, 4))
for n, c in enumerate([(12, 12, 16), (20, 20, 25), (28, 28, 33), (36, 36, 41), (44, 44, 49),
                       (51, 51, 55), (57, 57, 60)]):
    P.add(f"grey{n + 1}", c)
SKY_BANDS = 14
SKY_TOP, SKY_LOW = (3, 5, 18), (24, 27, 46)
for n in range(SKY_BANDS):
    c = lerp(SKY_TOP, SKY_LOW, n / (SKY_BANDS - 1))
    P.add(f"sky{n}", c, lerp((0, 0, 5), (5, 6, 17), n / (SKY_BANDS - 1)))
    # A star is the sky itself in the evening and shines out in the night; the show's title
    # shines in the evening sky and is gone at night, when "The End" comes out instead.
    P.add(f"star{n}", c, (58, 58, 50))
    P.add(f"title{n}", (63, 56, 30), P.night[P.index[f"sky{n}"]])
    P.add(f"end{n}", c, (56, 58, 63))
P.add("moon", (60, 60, 50), (62, 62, 54))
P.add("moon_d", (50, 50, 42), (52, 52, 46))
for n, c in enumerate([(30, 34, 50), (36, 40, 54), (42, 46, 58), (48, 52, 61), (54, 57, 63),
                       (59, 61, 63)]):
    P.add(f"snow{n}", c)
P.add("hill", (22, 26, 42))
P.add("hill_d", (16, 19, 34))
for n, c in enumerate([(11, 6, 3), (19, 11, 5), (27, 17, 8), (36, 24, 13), (44, 32, 18)]):
    P.add(f"wood{n}", c)
P.add("fox_d", (38, 14, 3))
P.add("fox", (54, 25, 6))
P.add("fox_l", (61, 38, 15))
P.add("cream", (62, 58, 50))
P.add("red_d", (30, 3, 6))
P.add("red", (50, 8, 11))
P.add("red_l", (61, 26, 24))
P.add("pine_d", (2, 12, 9))
P.add("pine", (5, 19, 13))
P.add("pine_l", (10, 27, 18))
P.add("orange_d", (46, 20, 2))
P.add("orange", (61, 36, 5))
P.add("yellow_d", (46, 34, 4))
P.add("yellow", (61, 52, 12))
P.add("yellow_l", (63, 61, 38))
P.add("green", (8, 40, 18))
P.add("green_l", (20, 54, 28))
P.add("blue", (10, 22, 50))
P.add("blue_l", (24, 40, 60))
P.add("pink", (60, 38, 40))
P.add("penguin", (6, 7, 14))
P.add("penguin_l", (16, 18, 30))
P.add("brick_d", (30, 14, 11))
P.add("brick", (40, 20, 15))
P.add("brick_l", (47, 27, 20))
P.add("wall_d", (28, 30, 38))
P.add("wall", (36, 38, 47))
P.add("wall_l", (44, 46, 54))
# What glows keeps its light at night.
P.add("window", (58, 46, 18), (60, 48, 18))
P.add("window_d", (46, 30, 10), (50, 32, 10))
P.add("lamp", (63, 58, 34), (63, 60, 38))
P.add("lamp_glow", (40, 38, 36), (22, 20, 16))
P.add("bulb_r", (63, 16, 12), (63, 18, 14))
P.add("bulb_y", (63, 54, 10), (63, 56, 14))
P.add("bulb_g", (12, 58, 20), (14, 60, 22))
P.add("bulb_b", (20, 36, 63), (22, 38, 63))
P.add("bulb_off", (16, 14, 14), (8, 7, 8))
P.add("fire_r", (56, 10, 2), (58, 12, 2))
P.add("fire_o", (63, 34, 4), (63, 36, 6))
P.add("fire_y", (63, 58, 22), (63, 60, 26))
P.add("ember", (34, 8, 4), (36, 8, 4))
P.add("led", (63, 44, 8), (63, 46, 10))
P.add("led_d", (36, 18, 2), (38, 20, 4))
P.add("led_grid", (9, 6, 6), (6, 4, 5))
P.add("display", (4, 3, 7), (2, 2, 5))
P.add("bright", (63, 63, 63))  # white of everything but the snow flakes
P.add("smoke", (46, 46, 50))
P.add("smoke_l", (54, 54, 57))
WHITE = 255
P.day[WHITE] = (63, 63, 63)  # the small snow flakes are colour 255
P.night[WHITE] = (63, 63, 63)
P.index["white"] = WHITE


def c(name):
    return P[name]


# ---------------------------------------------------------------------------------------------
# Drawing helpers on 8-bit pictures of palette indices.


def new_picture(w, h, fill=KEY):
    return Image.new("P", (w, h), fill)


def outline(img, ink=INK):
    """Rings every drawn shape of a transparent picture with a 1-pixel ink line."""
    w, h = img.size
    px = img.load()
    ring = []
    for y in range(h):
        for x in range(w):
            if px[x, y] != KEY:
                continue
            for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                nx, ny = x + dx, y + dy
                if 0 <= nx < w and 0 <= ny < h and px[nx, ny] not in (KEY, ink):
                    ring.append((x, y))
                    break
    for x, y in ring:
        px[x, y] = ink
    return img


def ellipse(d, cx, cy, rx, ry, fill):
    d.ellipse((round(cx - rx), round(cy - ry), round(cx + rx), round(cy + ry)), fill=fill)


def line(d, pts, fill, width=1):
    d.line([(round(x), round(y)) for x, y in pts], fill=fill, width=width)


def poly(d, pts, fill):
    d.polygon([(round(x), round(y)) for x, y in pts], fill=fill)


def dot(img, x, y, color):
    x, y = round(x), round(y)
    if 0 <= x < img.size[0] and 0 <= y < img.size[1]:
        img.putpixel((x, y), color)


def polar(x, y, length, degrees):
    """The end of a limb of the given length at an angle (0 = down, positive = forward/left)."""
    a = math.radians(degrees)
    return x - math.sin(a) * length, y + math.cos(a) * length


def font(name, size):
    return ImageFont.truetype(os.path.join(FONT_DIR, name), size)


def text_picture(w, h, lines, color, shadow, faces):
    """Board lettering: lines of text centred in a transparent w x h picture, crisp pixels."""
    img = new_picture(w, h)
    d = ImageDraw.Draw(img)
    d.fontmode = "1"
    boxes = [d.textbbox((0, 0), t, font=f) for t, f in zip(lines, faces)]
    heights = [b[3] - b[1] for b in boxes]
    gap = 3
    y = (h - (sum(heights) + gap * (len(lines) - 1))) // 2
    for t, f, b, lh in zip(lines, faces, boxes, heights):
        x = (w - (b[2] - b[0])) // 2 - b[0]
        if shadow is not None:
            d.text((x + 1, y - b[1] + 1), t, font=f, fill=shadow)
        d.text((x, y - b[1]), t, font=f, fill=color)
        y += lh + gap
    return img


# ---------------------------------------------------------------------------------------------
# The fox (entries fsst_, fsrun_, fssl_): drawn facing left; the show mirrors it to face right.

FOX_W = 50  # the width of fsrun_1 decides where the runner turns: it must leave moving left


def fox_tail(d, x, y, lift):
    """A bushy tail from the rump at (x, y), raised by lift degrees, with a white tip."""
    a = math.radians(25 + lift)
    tip = (x + math.cos(a) * 9, y - math.sin(a) * 9)
    mid = (x + math.cos(a) * 5, y - math.sin(a) * 5)
    poly(d, [(x, y - 3), mid, tip, (tip[0] + 2, tip[1] + 3), (mid[0] + 2, mid[1] + 4), (x, y + 3)],
         c("fox"))
    ellipse(d, (x + mid[0]) / 2 + 1, (y + mid[1]) / 2 + 1, 5, 4, c("fox"))
    ellipse(d, tip[0], tip[1] + 1, 2.5, 2.5, c("cream"))


def fox_head(d, img, x, y, ears=0, eye="open"):
    """Head centred at (x, y), snout to the left."""
    poly(d, [(x - 3, y - 4), (x - 3 - ears, y - 11), (x + 1, y - 5)], c("fox_d"))
    poly(d, [(x + 1, y - 5), (x + 3, y - 11), (x + 5, y - 3)], c("fox"))
    ellipse(d, x, y, 5, 5, c("fox"))
    poly(d, [(x - 3, y - 1), (x - 11, y + 2), (x - 10, y + 4), (x - 2, y + 4)], c("fox"))
    poly(d, [(x - 9, y + 3), (x - 2, y + 4), (x + 3, y + 5), (x - 1, y + 6)], c("cream"))
    dot(img, x - 11, y + 2, INK)
    dot(img, x - 12, y + 2, INK)
    if eye == "open":
        dot(img, x - 3, y - 1, INK)
        dot(img, x - 3, y - 2, INK)
    else:
        dot(img, x - 4, y - 1, c("fox_d"))
        dot(img, x - 3, y - 1, c("fox_d"))


def fox_leg(d, x, y, length, degrees, color):
    end = polar(x, y, length, degrees)
    line(d, [(x, y), end], color, 2)
    line(d, [end, (end[0] - 1, end[1])], INK, 2)


def fox_frame(h, body_lift=0, legs=(0, 0, 0, 0), tail=0, ears=0, eye="open", head_dy=0,
              stretch=0):
    img = new_picture(FOX_W, h)
    d = ImageDraw.Draw(img)
    g = h - 1 - body_lift
    by = g - 14  # the body's middle row
    fox_tail(d, 36 + stretch, by - 1, tail)
    front, front2, back, back2 = legs
    fox_leg(d, 33 + stretch, by + 3, 11, back2, c("fox_d"))
    fox_leg(d, 16 - stretch, by + 3, 11, front2, c("fox_d"))
    ellipse(d, 26, by, 12 + stretch, 6, c("fox"))
    ellipse(d, 18 - stretch, by + 1, 5, 4, c("cream"))
    fox_leg(d, 31 + stretch, by + 3, 11, back, c("fox"))
    fox_leg(d, 18 - stretch, by + 3, 11, front, c("fox"))
    fox_head(d, img, 13 - stretch, by - 7 + head_dy, ears, eye)
    return outline(img)


def fox_stand(n):
    # Frame 1 is held for five seconds; 2 to 5 flick the tail and an ear and blink.
    tails = [0, 14, 24, 12, 2]
    ears = [0, 2, 0, 0, 1]
    eyes = ["open", "open", "open", "closed", "open"]
    return fox_frame(GROUND - 150 + 1, tail=tails[n], ears=ears[n], eye=eyes[n],
                     legs=(3, -3, -3, 3))


def fox_run(n):
    # A gallop: two strides per 16 frames, the body rising while the legs gather.
    p = 2 * math.pi * n / 8
    lift = round(3 + 3 * math.sin(p))
    swing = math.cos(p) * 42
    return fox_frame(GROUND - 144 + 1, body_lift=lift,
                     legs=(swing, swing - 14, -swing, -swing + 14),
                     tail=-6 + 8 * math.sin(p), ears=2, head_dy=round(math.sin(p)),
                     stretch=round(1.5 * math.cos(p)))


def fox_rest(n):
    # Lying with the head up, slowly blinking.
    h = GROUND - 154 + 1
    img = new_picture(FOX_W, h)
    d = ImageDraw.Draw(img)
    g = h - 1
    fox_tail(d, 34, g - 4, -20 + 6 * n)
    ellipse(d, 27, g - 5, 12, 5, c("fox"))
    ellipse(d, 30, g - 7, 7, 3, c("fox_l"))
    line(d, [(10, g - 1), (22, g - 1)], c("fox_d"), 2)
    line(d, [(6, g), (9, g)], INK, 1)
    ellipse(d, 18, g - 4, 5, 4, c("cream"))
    fox_head(d, img, 14, g - 12, 1, "open" if n == 0 else "closed")
    return outline(img)


# ---------------------------------------------------------------------------------------------
# The bullfinch (entries rdfly_, rdsl_): drawn facing left.

BIRD_FLY_W, BIRD_FLY_H = 36, 30
BIRD_REST_W, BIRD_REST_H = 30, 20


def bird_head(d, img, hx, hy, facing=-1, eye=True):
    """Red cheeks under a black cap; the short thick beak points to the facing side."""
    ellipse(d, hx, hy, 4.5, 4.5, c("red"))
    d.pieslice((round(hx - 5), round(hy - 5), round(hx + 5), round(hy + 5)), 180, 360, fill=INK)
    bx = hx + facing * 4
    poly(d, [(bx, hy - 1), (bx + facing * 3, hy), (bx, hy + 2)], c("grey2"))
    if eye:
        dot(img, hx + facing * 2, hy + 1, INK)
    else:
        dot(img, hx + facing * 2, hy + 1, c("red_d"))


def bird_fly(n):
    img = new_picture(BIRD_FLY_W, BIRD_FLY_H)
    d = ImageDraw.Draw(img)
    p = 2 * math.pi * n / 8  # two wing beats per 16 frames
    bob = round(1.5 * math.cos(p))
    cx, cy = 16, 15 + bob
    up = math.cos(p)
    tip = (cx + 7 + 2 * up, cy - 1 - 13 * up)
    # The far wing shows behind the body on the upstroke.
    poly(d, [(cx - 2, cy - 2), (cx + 5, cy - 2), (tip[0] + 7, tip[1] + 2), (tip[0] + 3, tip[1])],
         c("grey2"))
    poly(d, [(cx + 7, cy - 2), (cx + 18, cy - 3), (cx + 16, cy), (cx + 18, cy + 3), (cx + 7, cy + 2)],
         INK)
    ellipse(d, cx, cy, 10, 5, c("grey5"))
    ellipse(d, cx - 2, cy + 2, 7, 3.5, c("red"))
    ellipse(d, cx - 4, cy + 1, 3, 2, c("red_l"))
    ellipse(d, cx + 8, cy, 1.5, 1.5, c("bright"))
    bird_head(d, img, cx - 10, cy - 2)
    # The near wing: black flight feathers with a pale bar.
    root = [(cx - 5, cy - 1), (cx + 5, cy)]
    poly(d, [root[0], root[1], (tip[0] + 6, tip[1] + 2 * up), (tip[0] + 3, tip[1] + 3 * up),
             (tip[0], tip[1])], INK)
    mid = ((cx + tip[0]) / 2, (cy + tip[1]) / 2)
    line(d, [(mid[0] - 2, mid[1]), (mid[0] + 4, mid[1] + up)], c("grey6"))
    return outline(img)


def bird_rest(n):
    # Perched on the fence rail: 1 sits, 2 looks back, 3 fluffs up, 4 blinks.
    img = new_picture(BIRD_REST_W, BIRD_REST_H)
    d = ImageDraw.Draw(img)
    g = BIRD_REST_H - 1
    puff = 1 if n == 2 else 0
    cx, cy = 14, g - 7
    line(d, [(cx + 5, cy + 1), (cx + 12, cy + 5)], INK, 3)
    ellipse(d, cx, cy, 7 + puff, 5 + puff, c("grey5"))
    ellipse(d, cx - 2, cy + 2, 5 + puff, 3.5 + puff, c("red"))
    ellipse(d, cx - 3, cy + 1, 2, 2, c("red_l"))
    ellipse(d, cx + 3, cy, 5, 3, INK)
    line(d, [(cx + 1, cy - 1), (cx + 6, cy)], c("grey6"))
    bird_head(d, img, cx - 4, cy - 6 - puff, facing=1 if n == 1 else -1, eye=(n != 3))
    line(d, [(cx - 2, cy + 5), (cx - 2, g)], c("grey2"))
    line(d, [(cx + 1, cy + 5), (cx + 1, g)], c("grey2"))
    return outline(img)


# ---------------------------------------------------------------------------------------------
# The penguin (entries ppb_, ppw_, ppst_, pppar_, ppsl_): drawn three-quarter left, in a red scarf.

PENGUIN_W = 40


def penguin(img, g, cx=20, squash=0, lift=0, flippers=0, eye=True, feet=(0, 0), sit=0):
    """The penguin with its feet on row g: squash flattens it, lift raises it off its feet."""
    d = ImageDraw.Draw(img)
    h = 30 - squash - sit
    bottom = g - 2 - lift
    top = bottom - h
    cy = (top + bottom) / 2
    rx = 10 + squash // 2 + sit // 3
    if not lift:
        ellipse(d, cx - 5 - feet[0], g - 1 - feet[1], 4, 1.5, c("orange"))
        ellipse(d, cx + 5, g - 1 - feet[1] * 0, 4 - feet[0] // 2, 1.5, c("orange_d"))
    else:
        line(d, [(cx - 6, bottom + 1), (cx - 3, bottom + 3)], c("orange"), 2)
        line(d, [(cx + 4, bottom + 1), (cx + 6, bottom + 3)], c("orange_d"), 2)
    ellipse(d, cx, cy, rx, h / 2, c("penguin"))
    ellipse(d, cx + 3, cy - 2, rx - 4, h / 2 - 3, c("penguin_l"))
    ellipse(d, cx - 3, cy + 3, rx - 4, h / 2 - 6, c("bright"))
    ellipse(d, cx - 5, top + 8, 4, 4, c("bright"))
    # The wings: flippers 0 hang down, 1 stand out, 2 are raised.
    for side, base in ((-1, cx - rx + 1), (1, cx + rx - 1)):
        angle = [8, 45, 110][flippers] * side
        end = polar(base, cy - 2, 10, -angle)
        line(d, [(base, cy - 3), end], c("penguin"), 3)
    # The scarf.
    line(d, [(cx - rx + 3, top + 13), (cx + rx - 2, top + 13)], c("red"), 3)
    line(d, [(cx + rx - 4, top + 13), (cx + rx - 1, top + 20)], c("red"), 2)
    line(d, [(cx - rx + 4, top + 14), (cx + rx - 3, top + 14)], c("red_d"), 1)
    # Face: beak to the left, one eye on the white patch.
    poly(d, [(cx - 7, top + 8), (cx - 13, top + 10), (cx - 7, top + 11)], c("orange"))
    if eye:
        dot(img, cx - 5, top + 7, INK)
        dot(img, cx - 5, top + 8, INK)
    else:
        line(d, [(cx - 7, top + 7), (cx - 4, top + 7)], INK)
    return top


def penguin_hop(n):
    # Crouch, spring, fly, land: one hop per 12 frames.
    h = GROUND - 125 + 1
    img = new_picture(PENGUIN_W, h)
    g = h - 1
    air = [0, 0, 5, 11, 15, 18, 18, 15, 11, 5, 0, 0][n]
    squash = [2, 4, 0, 0, 0, 0, 0, 0, 0, 0, 3, 1][n]
    flip = 2 if air >= 11 else (1 if air else 0)
    penguin(img, g, squash=squash, lift=air, flippers=flip)
    return outline(img)


def penguin_walk(n):
    # A waddle: the body rocks from foot to foot over 11 frames.
    h = GROUND - 146 + 1
    layer = new_picture(PENGUIN_W, h)
    g = h - 1
    p = 2 * math.pi * n / 11
    step = round(2 * max(0.0, math.sin(p)))
    penguin(layer, g, feet=(step, step), flippers=1 if abs(math.sin(p)) > 0.8 else 0)
    shear = 0.14 * math.sin(p)
    img = layer.transform(layer.size, Image.AFFINE, (1, shear, -shear * g, 0, 1, 0),
                          resample=Image.NEAREST, fillcolor=KEY)
    return outline(img)


def penguin_stand(n):
    h = GROUND - 146 + 1
    img = new_picture(PENGUIN_W, h)
    g = h - 1
    flippers = [0, 0, 1, 2, 1, 0][n]
    penguin(img, g, flippers=flippers, eye=n not in (1, 5), squash=1 if n == 3 else 0)
    return outline(img)


def penguin_umbrella(n):
    # Frame 1 is the standing penguin; it brings up the umbrella (2 to 5) and opens it (6 to 12).
    h = GROUND - 131 + 1
    img = new_picture(PENGUIN_W, h)
    d = ImageDraw.Draw(img)
    g = h - 1
    top = penguin(img, g, flippers=0 if n == 0 else 1)
    if n == 0:
        return outline(img)
    hand = (27, top + 17)
    raise_t = min(1.0, n / 4)
    shaft_top = (hand[0] - 2 * raise_t, hand[1] - 8 - 30 * raise_t)
    line(d, [(hand[0], hand[1] + 3), (hand[0] + 2, hand[1] + 5)], INK, 1)
    line(d, [hand, shaft_top], c("wood1"), 1)
    # The canopy: a tall narrow cone while closed, a wide low dome once open, in six panels.
    openness = max(0, n - 4) / 7
    half = 3 + 10 * openness
    high = 12 - 6 * openness
    tx, ty = shaft_top
    rim = ty + high
    panels = 6
    for k in range(panels):
        t0, t1 = -1 + 2 * k / panels, -1 + 2 * (k + 1) / panels
        dome = lambda t: ty + high * (1 - math.sqrt(max(0.0, 1 - t * t)))
        poly(d, [(tx + half * t0, dome(t0)), (tx + half * t1, dome(t1)), (tx + half * t1, rim),
                 (tx + half * t0, rim)], c("red") if k % 2 == 0 else c("yellow"))
    line(d, [(tx, ty - 2), (tx, ty)], INK)
    return outline(img)


def penguin_sit(n):
    # Sits down (1 to 4) and dozes (5 and 6, which alternate), a small z over its head.
    h = GROUND - 144 + 1
    img = new_picture(PENGUIN_W, h)
    d = ImageDraw.Draw(img)
    g = h - 1
    sit = [2, 4, 6, 8, 8, 8][n]
    top = penguin(img, g, sit=sit, eye=n < 4, flippers=0, squash=1 if n == 5 else 0)
    outline(img)
    if n >= 4:
        zx, zy = (24, top - 5) if n == 4 else (27, top - 9)
        size = 3 if n == 4 else 4
        line(d, [(zx, zy), (zx + size, zy), (zx, zy + size), (zx + size, zy + size)],
             c("bright"))
    return img


# ---------------------------------------------------------------------------------------------
# The snowman (entries tsst_, tsbr_): wakes, smiles, tips his hat and waves; later sweeps.

SNOWMAN_W = 60
SNOWMAN_CX = 32


def snowman(img, eyes="open", smile=1.0, hat_lift=0, arm=None, left_arm=None):
    d = ImageDraw.Draw(img)
    h = img.size[1]
    g = h - 1
    cx = SNOWMAN_CX
    ellipse(d, cx, g - 9, 11, 9, c("snow4"))
    ellipse(d, cx + 3, g - 7, 7, 6, c("snow3"))
    ellipse(d, cx - 3, g - 12, 6, 5, c("bright"))
    ellipse(d, cx, g - 23, 8, 7, c("snow4"))
    ellipse(d, cx - 2, g - 25, 4, 3, c("bright"))
    hy = g - 34
    ellipse(d, cx, hy, 6, 6, c("snow4"))
    ellipse(d, cx - 2, hy - 2, 3, 2, c("bright"))
    # Arms: sticks from the sides of the middle ball; arm angles in degrees above the horizon.
    for side, angle in ((1, 20 if arm is None else arm), (-1, 20 if left_arm is None else left_arm)):
        sx, sy = cx + side * 7, g - 24
        a = math.radians(angle)
        ex, ey = sx + side * math.cos(a) * 13, sy - math.sin(a) * 13
        line(d, [(sx, sy), (ex, ey)], c("wood2"), 1)
        mx, my = sx + side * math.cos(a) * 9, sy - math.sin(a) * 9
        line(d, [(mx, my), (mx + side * 2, my - 3)], c("wood2"), 1)
    line(d, [(cx - 7, hy + 6), (cx + 7, hy + 6)], c("red"), 2)
    line(d, [(cx + 4, hy + 6), (cx + 6, hy + 12)], c("red"), 2)
    line(d, [(cx - 6, hy + 7), (cx + 6, hy + 7)], c("red_d"), 1)
    for by in (g - 26, g - 21, g - 15):
        dot(img, cx - 1, by, INK)
    # Face, looking a little to the left.
    if eyes == "open":
        dot(img, cx - 4, hy - 1, INK)
        dot(img, cx + 1, hy - 1, INK)
    else:
        line(d, [(cx - 5, hy - 1), (cx - 3, hy - 1)], INK)
        line(d, [(cx, hy - 1), (cx + 2, hy - 1)], INK)
    poly(d, [(cx - 2, hy + 1), (cx - 9, hy + 2), (cx - 2, hy + 3)], c("orange"))
    for k in range(-2, 3):
        dot(img, cx - 1 + k * 1.4, hy + 4 - (smile if abs(k) == 2 else 0), INK)
    # Top hat.
    top = hy - 5 - hat_lift
    d.rectangle((cx - 6, top, cx + 6, top), fill=INK)
    d.rectangle((cx - 4, top - 7, cx + 4, top - 1), fill=c("penguin"))
    d.rectangle((cx - 4, top - 2, cx + 4, top - 2), fill=c("red"))


def snowman_wake(n):
    img = new_picture(SNOWMAN_W, GROUND - 150 + 1)
    # 1 asleep; 2-3 eyes open and blink; 4-6 the smile grows; 7-10 the hat goes up and down;
    # 11-14 the arm comes up; 15-19 the wave that repeats.
    eyes = "closed" if n in (0, 2) else "open"
    smile = 0 if n < 3 else min(1.0, (n - 2) / 3)
    hat = [0, 0, 0, 0, 0, 0, 2, 4, 4, 2][n] if n < 10 else 0
    if n < 10:
        arm = 20
    elif n < 14:
        arm = 20 + (n - 9) * 14
    else:
        arm = [70, 88, 104, 92, 78][n - 14]
    snowman(img, eyes=eyes, smile=smile, hat_lift=hat, arm=arm)
    return outline(img)


def snowman_sweep(n):
    img = new_picture(SNOWMAN_W, GROUND - 150 + 1)
    d = ImageDraw.Draw(img)
    g = img.size[1] - 1
    p = 2 * math.pi * n / 6
    sweep = math.sin(p)
    snowman(img, eyes="open", smile=1.0, arm=-20, left_arm=-30)
    # The broom, held across the body, its head swinging over the ground.
    hx, hy = SNOWMAN_CX - 12, g - 17
    bx, by = SNOWMAN_CX - 20 + 6 * sweep, g - 2
    line(d, [(hx + 6, hy - 6), (bx, by - 3)], c("wood3"), 1)
    poly(d, [(bx - 5, by), (bx - 2, by - 4), (bx + 2, by - 4), (bx + 5, by)], c("yellow_d"))
    line(d, [(bx - 2, by - 4), (bx + 2, by - 4)], c("wood1"))
    outline(img)
    # A puff of swept snow flies off the broom's leading side.
    side = -1 if math.cos(p) < 0 else 1
    for k in range(3):
        dot(img, bx + side * (7 + 2 * k), by - 1 - k - (n % 2), c("bright"))
    return img


# ---------------------------------------------------------------------------------------------
# The chestnut cart (shp), its roaster with the fire coming up (cgr) and the roaster's smoke
# (smk). The show places them at (80,142), (81,163) and (80,145), and mirrored at (122,145) and
# (119,163): the roaster and the smoke keep their place on the mirrored cart only because the
# cart is 42 columns wider than the smoke and 40 wider than the roaster.

CART_W, CART_H = 60, GROUND - 142 + 1
SMOKE_W, SMOKE_H = 18, 18
ROASTER_W, ROASTER_H = 20, 16
CART_TOP = 142


def cart():
    img = new_picture(CART_W, CART_H)
    d = ImageDraw.Draw(img)
    g = CART_H - 1
    deck = g - 22
    # Canopy on two posts over the right-hand part; the roaster stands at the left end.
    line(d, [(27, deck), (27, 6)], c("wood1"), 2)
    line(d, [(55, deck), (55, 6)], c("wood1"), 2)
    poly(d, [(22, 6), (28, 1), (56, 1), (59, 6)], c("red"))
    for k in range(6):
        x0 = 22 + k * 6.2
        poly(d, [(x0, 6), (x0 + 3, 6), (x0 + 2, 1), (x0 + 1, 1)], c("bright"))
        ellipse(d, x0 + 3, 7, 3, 1.5, c("red") if k % 2 == 0 else c("bright"))
    d.rectangle((24, 9, 57, 15), fill=c("wood3"))
    # Chestnuts painted on the sign: pictures, not letters, because the cart is shown mirrored.
    for x0 in (30, 38, 46):
        ellipse(d, x0 + 2, 12, 2.5, 2, c("fox_d"))
        d.rectangle((x0, 10, x0 + 4, 10), fill=c("yellow_l"))
    # The box with panels.
    d.rectangle((4, deck, 58, deck + 12), fill=c("wood3"))
    d.rectangle((4, deck, 58, deck + 1), fill=c("wood4"))
    for x0 in (8, 24, 40):
        d.rectangle((x0, deck + 4, x0 + 12, deck + 10), fill=c("wood2"))
    line(d, [(58, deck + 4), (59, deck + 2)], c("wood1"), 2)
    # Wheels.
    for wx in (17, 46):
        ellipse(d, wx, g - 7, 7, 7, c("wood1"))
        ellipse(d, wx, g - 7, 5, 5, c("wood3"))
        for a in range(0, 180, 45):
            r = math.radians(a)
            line(d, [(wx - 5 * math.cos(r), g - 7 - 5 * math.sin(r)),
                     (wx + 5 * math.cos(r), g - 7 + 5 * math.sin(r))], c("wood1"))
        ellipse(d, wx, g - 7, 1, 1, c("grey3"))
    # Snow on the canopy.
    line(d, [(24, 0), (57, 0)], c("bright"))
    return outline(img)


def roaster(n):
    # The fire comes up over nine frames, then chestnuts pop out of the pan.
    img = new_picture(ROASTER_W, ROASTER_H)
    d = ImageDraw.Draw(img)
    d.rectangle((3, 7, 17, 14), fill=c("grey2"))
    d.rectangle((3, 7, 17, 8), fill=c("grey4"))
    for x0 in (5, 9, 13):
        d.rectangle((x0, 10, x0 + 2, 12), fill=[c("ember"), c("ember"), c("fire_r"), c("fire_r"),
                                                 c("fire_o"), c("fire_o"), c("fire_y"),
                                                 c("fire_y"), c("fire_y")][n])
    heat = n / 8
    for k, x0 in enumerate((5, 9, 13, 7, 11)):
        tall = heat * (5 - (k % 3)) - k * 0.3
        if tall >= 1:
            poly(d, [(x0 - 1.5, 7), (x0 + 0.5, 7 - tall), (x0 + 2.5, 7)],
                 c("fire_o") if k < 3 else c("fire_y"))
    line(d, [(2, 6), (18, 6)], INK)
    for k in range(max(0, n - 4)):
        nx, ny = 4 + (k * 5) % 13, 5 - (k * 3) % 5
        ellipse(d, nx, ny, 1, 1, c("wood2"))
    if n == 0:
        dot(img, 10, 5, c("smoke"))
    return outline(img)


def smoke(n):
    img = new_picture(SMOKE_W, SMOKE_H)
    d = ImageDraw.Draw(img)
    for k in range(3):
        y = 15 - ((n + k * 1) % 3) * 6 - 0
        r = 1.5 + (15 - y) / 6
        x = 9 + math.sin((y + n) / 3.0) * 2.5
        ellipse(d, x, y, r, r * 0.9, c("smoke_l") if k % 2 else c("smoke"))
    return img


# ---------------------------------------------------------------------------------------------
# The clock board (cmd_) and what it says. The board's lit area is 82 x 44 at (39,79) in the
# main scene; the pictures shown there are lettering on a transparent ground.

BOARD_X, BOARD_Y, BOARD_W, BOARD_H = 39, 79, 82, 44


def clock(n):
    face = font("DejaVuSansMono-Bold.ttf", 22)
    text = "23:59" if n == 0 else "23 59"
    img = text_picture(BOARD_W, BOARD_H, [text], c("led"), c("led_d"), [face])
    d = ImageDraw.Draw(img)
    for k in range(5):
        dot(img, 27 + k * 7, BOARD_H - 5, c("led") if (k + n) % 2 else c("led_d"))
    return img


def message(lines, sizes, w=BOARD_W, h=BOARD_H, color="led"):
    faces = [font("DejaVuSansCondensed-Bold.ttf", s) for s in sizes]
    return text_picture(w, h, lines, c(color), c("led_d"), faces)


def happy_new_year():
    img = message(["Happy", "New Year!"], [15, 12], color="yellow")
    for x, y in ((5, 5), (76, 5), (4, 38), (77, 38)):
        for dx, dy in ((0, 0), (1, 0), (-1, 0), (0, 1), (0, -1)):
            dot(img, x + dx, y + dy, c("bulb_r") if (dx, dy) == (0, 0) else c("yellow_l"))
    return img


def warning():
    img = message(["Careful:", "icy path!"], [12, 13], color="led")
    return img


# ---------------------------------------------------------------------------------------------
# The banner across the top (bar_), with its lights chasing round in three steps.

BANNER_W, BANNER_H = 128, 24


def banner(n):
    img = new_picture(BANNER_W, BANNER_H)
    d = ImageDraw.Draw(img)
    line(d, [(1, 4), (32, 8), (64, 9), (96, 8), (126, 4)], c("grey2"))
    d.rectangle((14, 9, 113, 21), fill=c("red"))
    d.rectangle((14, 9, 113, 10), fill=c("red_l"))
    for x0 in range(14, 114, 10):
        poly(d, [(x0, 21), (x0 + 5, 23), (x0 + 10, 21)], c("red_d"))
    tf = font("DejaVuSans-Bold.ttf", 9)
    d.fontmode = "1"
    text = "NEW YEAR'S EVE"
    b = d.textbbox((0, 0), text, font=tf)
    d.text(((BANNER_W - (b[2] - b[0])) // 2 - b[0], 11 - b[1]), text, font=tf,
           fill=c("yellow_l"))
    outline(img)
    colours = [c("bulb_r"), c("bulb_y"), c("bulb_g")]
    for k, x in enumerate(range(4, 126, 8)):
        y = 4 + (8 - abs(x - 64) / 8) * 0.6
        y = round(4 + 5 * math.sin(math.pi * x / 127))
        col = colours[(k + n) % 3]
        dot(img, x, y + 1, col)
        dot(img, x, y + 2, col)
        dot(img, x + 1, y + 1, col)
        dot(img, x + 1, y + 2, col)
    return img


# ---------------------------------------------------------------------------------------------
# The big snow flake.

def flake():
    img = new_picture(11, 11)
    for a in range(6):
        r = math.radians(a * 60)
        for k in range(1, 6):
            dot(img, 5 + math.cos(r) * k, 5 + math.sin(r) * k, WHITE if k < 5 else c("snow3"))
        bx, by = 5 + math.cos(r) * 3, 5 + math.sin(r) * 3
        for s in (-1, 1):
            rr = r + s * math.radians(60)
            dot(img, bx + math.cos(rr), by + math.sin(rr), c("snow4"))
    dot(img, 5, 5, WHITE)
    return img


# ---------------------------------------------------------------------------------------------
# The two backgrounds: the main scene in the town square (back1) and the garden where the show
# opens and closes (back2). Both keep large flat areas so that their PCX bodies stay small.


def sky(img, rng, horizon):
    d = ImageDraw.Draw(img)
    band = horizon / SKY_BANDS
    for n in range(SKY_BANDS):
        d.rectangle((0, round(n * band), SCREEN_W - 1, round((n + 1) * band) - 1),
                    fill=c(f"sky{n}"))
    for _ in range(70):
        x, y = rng.randrange(SCREEN_W), rng.randrange(int(horizon * 0.8))
        sky_lettering(img, [(x, y)], "star")


def sky_lettering(img, pixels, kind):
    """Turns sky pixels into the same band's star, title or end colour."""
    band_of = {c(f"sky{n}"): n for n in range(SKY_BANDS)}
    for x, y in pixels:
        n = band_of.get(img.getpixel((x, y)))
        if n is not None:
            img.putpixel((x, y), c(f"{kind}{n}"))


def sky_text(img, text, face, cx, top, kind):
    mask = Image.new("1", img.size, 0)
    d = ImageDraw.Draw(mask)
    d.fontmode = "1"
    b = d.textbbox((0, 0), text, font=face)
    d.text((cx - (b[2] - b[0]) // 2 - b[0], top - b[1]), text, font=face, fill=1)
    px = mask.load()
    sky_lettering(img, [(x, y) for y in range(img.size[1]) for x in range(img.size[0])
                        if px[x, y]], kind)


def moon(d, x, y):
    ellipse(d, x, y, 11, 11, c("moon"))
    ellipse(d, x + 3, y - 3, 3, 2, c("moon_d"))
    ellipse(d, x - 4, y + 3, 2, 2, c("moon_d"))
    ellipse(d, x + 2, y + 5, 1, 1, c("moon_d"))


def pine(d, x, base, height, shade="pine"):
    for k in range(4):
        t = k / 4
        w = (1 - t) * height * 0.38 + 2
        y0 = base - height * t
        poly(d, [(x - w, y0), (x, y0 - height * 0.4), (x + w, y0)], c(shade))
        line(d, [(x - w + 1, y0), (x - w * 0.3, y0 - 1)], c("snow2"))
    d.rectangle((x - 1, base, x + 1, base + 2), fill=c("wood0"))


def hills(d, top, amp, color, phase):
    pts = [(0, SCREEN_H)]
    for x in range(0, SCREEN_W + 8, 8):
        pts.append((x, top + amp * math.sin(x / 37 + phase) + amp * 0.5 * math.sin(x / 13)))
    pts.append((SCREEN_W, SCREEN_H))
    poly(d, pts, color)


def ground(d, top):
    d.rectangle((0, top, SCREEN_W - 1, SCREEN_H - 1), fill=c("snow3"))
    d.rectangle((0, top + 14, SCREEN_W - 1, SCREEN_H - 1), fill=c("snow4"))
    d.rectangle((0, top + 36, SCREEN_W - 1, SCREEN_H - 1), fill=c("snow5"))
    line(d, [(0, top), (SCREEN_W - 1, top)], c("snow1"))


def fence(d, right):
    # The top rail is row 148: the bullfinch lands on it at (60,128) in a frame 20 rows high.
    for x in range(2, right, 14):
        d.rectangle((x, 142, x + 3, 178), fill=c("wood2"))
        d.rectangle((x, 142, x + 1, 178), fill=c("wood3"))
        d.rectangle((x - 1, 140, x + 4, 141), fill=c("bright"))
    d.rectangle((0, 148, right, 151), fill=c("wood3"))
    d.rectangle((0, 148, right, 148), fill=c("bright"))
    d.rectangle((0, 163, right, 166), fill=c("wood2"))
    d.rectangle((0, 163, right, 163), fill=c("snow5"))


def house(d, x, y, w, h, wall, roof_h, windows, door=True):
    d.rectangle((x, y, x + w, y + h), fill=c(wall))
    d.rectangle((x, y, x + 1, y + h), fill=c(wall + "_l"))
    poly(d, [(x - 4, y + 1), (x + w / 2, y - roof_h), (x + w + 4, y + 1)], c("snow4"))
    poly(d, [(x - 4, y + 1), (x + w / 2, y - roof_h), (x + w / 2, y - roof_h + 3),
             (x - 1, y + 2)], c("bright"))
    line(d, [(x - 4, y + 2), (x + w + 4, y + 2)], c("snow1"))
    for wx, wy in windows:
        d.rectangle((wx, wy, wx + 7, wy + 8), fill=c("window"))
        d.rectangle((wx, wy + 5, wx + 7, wy + 8), fill=c("window_d"))
        line(d, [(wx + 3, wy), (wx + 3, wy + 8)], c("wood1"))
        line(d, [(wx, wy + 4), (wx + 7, wy + 4)], c("wood1"))
        line(d, [(wx - 1, wy + 9), (wx + 8, wy + 9)], c("bright"))
    if door:
        dx = x + w - 14
        d.rectangle((dx, y + h - 16, dx + 8, y + h), fill=c("wood2"))
        dot_img = None
    return d


def lamp_post(d, x, base):
    d.rectangle((x, base - 50, x + 1, base), fill=c("grey1"))
    d.rectangle((x - 3, base - 57, x + 4, base - 50), fill=c("lamp"))
    d.rectangle((x - 4, base - 59, x + 5, base - 58), fill=c("grey1"))
    line(d, [(x - 4, base - 60), (x + 5, base - 60)], c("bright"))


def back_square():
    rng = random.Random(1231)
    img = new_picture(SCREEN_W, SCREEN_H)
    d = ImageDraw.Draw(img)
    sky(img, rng, 128)
    moon(d, 286, 26)
    hills(d, 112, 6, c("hill_d"), 0.5)
    for x in range(6, 320, 23):
        pine(d, x + rng.randrange(8), 124 + rng.randrange(6), 16 + rng.randrange(10), "pine_d")
    hills(d, 126, 4, c("hill"), 2.0)
    house(d, 196, 98, 44, 40, "brick", 18, [(204, 106), (222, 106), (204, 122)])
    d.rectangle((230, 76, 235, 88), fill=c("brick_d"))
    house(d, 252, 90, 56, 48, "wall", 22, [(260, 98), (278, 98), (296, 98), (260, 116), (278, 116)])
    d.rectangle((296, 66, 301, 78), fill=c("brick_d"))
    ground(d, 138)
    pine(d, 168, 142, 30)
    lamp_post(d, 310, 172)
    # A trodden path across the square.
    poly(d, [(0, 186), (120, 180), (320, 183), (320, 192), (140, 190), (0, 196)], c("snow2"))
    fence(d, 140)
    # The clock board on its two posts, its frame round the lit area at (39,79).
    for px in (47, 111):
        d.rectangle((px, 124, px + 3, 188), fill=c("grey2"))
        d.rectangle((px, 124, px, 188), fill=c("grey4"))
    d.rectangle((BOARD_X - 3, BOARD_Y - 3, BOARD_X + BOARD_W + 2, BOARD_Y + BOARD_H + 2),
                fill=c("grey1"))
    d.rectangle((BOARD_X - 2, BOARD_Y - 2, BOARD_X + BOARD_W + 1, BOARD_Y + BOARD_H + 1),
                fill=c("grey3"))
    d.rectangle((BOARD_X, BOARD_Y, BOARD_X + BOARD_W - 1, BOARD_Y + BOARD_H - 1),
                fill=c("display"))
    for y in range(BOARD_Y + 1, BOARD_Y + BOARD_H, 3):
        for x in range(BOARD_X + 1, BOARD_X + BOARD_W, 3):
            img.putpixel((x, y), c("led_grid"))
    poly(d, [(BOARD_X - 4, BOARD_Y - 3), (BOARD_X + 6, BOARD_Y - 7), (BOARD_X + 70, BOARD_Y - 6),
             (BOARD_X + BOARD_W + 3, BOARD_Y - 3)], c("bright"))
    # Snow drifts against the fence and the posts.
    for x, w in ((0, 30), (58, 26), (100, 30), (290, 40)):
        ellipse(d, x + w / 2, 184, w / 2, 5, c("snow5"))
    return img


def back_garden():
    rng = random.Random(2025)
    img = new_picture(SCREEN_W, SCREEN_H)
    d = ImageDraw.Draw(img)
    sky(img, rng, 132)
    moon(d, 40, 30)
    hills(d, 118, 8, c("hill_d"), 1.3)
    hills(d, 130, 5, c("hill"), 0.2)
    for x in range(150, 320, 19):
        pine(d, x + rng.randrange(6), 128 + rng.randrange(5), 14 + rng.randrange(8), "pine_d")
    ground(d, 140)
    # The cottage at the left, behind the fence.
    house(d, 6, 96, 60, 46, "brick", 24, [(16, 106), (40, 106)], door=False)
    d.rectangle((48, 70, 54, 84), fill=c("brick_d"))
    # The big fir with its lights; the bulbs glow at night.
    tx, tb = 104, 150
    for k in range(5):
        t = k / 5
        w = (1 - t) * 28 + 4
        y0 = tb - 14 * k
        poly(d, [(tx - w, y0), (tx, y0 - 26), (tx + w, y0)], c("pine"))
        poly(d, [(tx - w, y0), (tx, y0 - 26), (tx - w * 0.2, y0)], c("pine_l"))
        line(d, [(tx - w + 1, y0), (tx + w - 1, y0)], c("snow2"))
    d.rectangle((tx - 2, tb, tx + 2, tb + 6), fill=c("wood0"))
    poly(d, [(tx, tb - 92), (tx - 3, tb - 85), (tx + 3, tb - 85)], c("yellow"))
    bulbs = [c("bulb_r"), c("bulb_y"), c("bulb_b"), c("bulb_g")]
    for k in range(22):
        y = tb - 6 - rng.randrange(78)
        half = (y - (tb - 84)) * 0.36
        x = tx + rng.uniform(-half, half)
        dot(img, x, y, bulbs[k % 4])
    fence(d, 138)
    # The snowman's and the fox's patch of the garden: a path and a sledge.
    poly(d, [(140, 199), (170, 178), (320, 176), (320, 186), (190, 188), (170, 199)], c("snow2"))
    d.rectangle((292, 170, 316, 172), fill=c("red"))
    line(d, [(290, 175), (318, 175)], c("wood1"))
    line(d, [(294, 172), (292, 175)], c("wood1"))
    line(d, [(314, 172), (316, 175)], c("wood1"))
    lamp_post(d, 150, 160)
    for x, w in ((0, 30), (58, 26), (104, 34)):
        ellipse(d, x + w / 2, 182, w / 2, 5, c("snow5"))
    # The title of the opening evening; at night the closing words and the key that ends it.
    sky_text(img, "A Minute to Midnight", font("DejaVuSerif-Bold.ttf", 17), 196, 10, "title")
    sky_text(img, "The End", font("DejaVuSerif-Bold.ttf", 17), 212, 40, "end")
    sky_text(img, "press Enter", font("DejaVuSans.ttf", 9), 212, 62, "end")
    return img


# ---------------------------------------------------------------------------------------------
# The cast: every entry the show reads, in the order the show loads them. Animated figures list
# their frames; a wait value is the frame delay the entry carries (only fsrun, rdfly, ppw and ppb
# keep theirs; the show sets the others).


def pictures():
    """Yields (entry name without .qim, picture, transparent, wait value)."""
    yield "back2", back_garden(), 0, 0
    yield "back1", back_square(), 0, 0
    yield "shp", cart(), 1, 0
    figures = [
        ("fsrun_", 16, fox_run, 0),
        ("fsst_", 5, fox_stand, 0),
        ("fssl_", 2, fox_rest, 0),
        ("rdfly_", 16, bird_fly, 0),
        ("rdsl_", 4, bird_rest, 0),
        ("tsst_", 19, snowman_wake, 0),
        ("tsbr_", 6, snowman_sweep, 0),
        ("ppw_", 11, penguin_walk, 1),
        ("ppb_", 12, penguin_hop, 1),
        ("ppst_", 6, penguin_stand, 0),
        ("ppsl_", 6, penguin_sit, 0),
        ("pppar_", 12, penguin_umbrella, 0),
        ("cmd_", 2, clock, 0),
        ("bar_", 3, banner, 0),
        ("cgr_", 9, roaster, 0),
        ("smk_", 3, smoke, 0),
    ]
    for prefix, count, draw, wait in figures:
        for n in range(count):
            yield f"{prefix}{n + 1}", draw(n), 1, wait
    yield "warntime", message(["One minute", "to midnight!"], [11, 11], h=40), 1, 0
    yield "stapl", message(["Let it", "snow!"], [15, 15]), 1, 0
    yield "if", message(["Make a", "wish..."], [14, 14]), 1, 0
    yield "hny", happy_new_year(), 1, 0
    yield "warnai", warning(), 1, 0
    yield "shics", message(["Good", "night!"], [15, 15], w=BOARD_W + 2), 1, 0
    yield "flake", flake(), 1, 0


# The body of a PCX picture is read into a block of at most 65535 bytes, and a picture holds at
# most 65535 pixels.
MAX_BLOCK = 65535


def pcx_bytes(img, night):
    pal = img.copy()
    flat = []
    for r, g, b in P.rgb6(night):
        flat += [(r << 2) | (r >> 4), (g << 2) | (g >> 4), (b << 2) | (b >> 4)]
    pal.putpalette(flat)
    return pal


def main(argv):
    if len(argv) < 2:
        sys.stderr.write("usage: draw.py OUTDIR [--png]\n")
        return 2
    out = argv[1]
    png = "--png" in argv[2:]
    os.makedirs(out, exist_ok=True)
    groups, names = [], []
    for name, img, transparent, wait in pictures():
        w, h = img.size
        assert w * h <= MAX_BLOCK, name
        if transparent:
            assert img.getpixel((0, 0)) == KEY, f"{name}: its top-left pixel must be the key"
        pic = pcx_bytes(img, night=(name == "shics"))
        pcx = os.path.join(out, name + ".pcx")
        pic.save(pcx, format="PCX")
        assert os.path.getsize(pcx) - 897 <= MAX_BLOCK, f"{name}: PCX body too long"
        if png:
            pcx_bytes(img, night=False).save(os.path.join(out, name + ".png"))
        groups += [name + ".qim", name + ".pcx", str(transparent), str(wait)]
        names.append(name + ".qim")
    assert len(names) == 142 and len(set(names)) == 142
    with open(os.path.join(out, "imgconv.lst"), "w", newline="") as f:
        f.write("".join(line + "\r\n" for line in groups))
    with open(os.path.join(out, "arcmake.lst"), "w", newline="") as f:
        f.write("".join(n + "\r\n" for n in names))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
