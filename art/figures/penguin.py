"""The penguin (entries ppb_, ppw_, ppst_, pppar_, ppsl_): drawn three-quarter left, in a red
scarf."""

import math

from PIL import Image, ImageDraw

from .drawing import dot, ellipse, limb_end, new_picture, outlined, polygon, stroke
from .layout import (PENGUIN_HOP_H, PENGUIN_SIT_H, PENGUIN_STAND_H, PENGUIN_UMBRELLA_H,
                     PENGUIN_W, PENGUIN_WALK_H)
from .palette import INK, KEY, colour


def draw_penguin(img, g, cx=20, squash=0, lift=0, flippers=0, eye=True, feet=(0, 0), sit=0):
    """Draws the penguin with its feet on row g and returns the row of its top: squash flattens
    it, lift raises it off its feet."""
    d = ImageDraw.Draw(img)
    h = 30 - squash - sit
    bottom = g - 2 - lift
    top = bottom - h
    cy = (top + bottom) / 2
    rx = 10 + squash // 2 + sit // 3
    if not lift:
        ellipse(d, cx - 5 - feet[0], g - 1 - feet[1], 4, 1.5, colour("orange"))
        ellipse(d, cx + 5, g - 1 - feet[1] * 0, 4 - feet[0] // 2, 1.5, colour("orange_d"))
    else:
        stroke(d, [(cx - 6, bottom + 1), (cx - 3, bottom + 3)], colour("orange"), 2)
        stroke(d, [(cx + 4, bottom + 1), (cx + 6, bottom + 3)], colour("orange_d"), 2)
    ellipse(d, cx, cy, rx, h / 2, colour("penguin"))
    ellipse(d, cx + 3, cy - 2, rx - 4, h / 2 - 3, colour("penguin_l"))
    ellipse(d, cx - 3, cy + 3, rx - 4, h / 2 - 6, colour("bright"))
    ellipse(d, cx - 5, top + 8, 4, 4, colour("bright"))
    # The wings: flippers 0 hang down, 1 stand out, 2 are raised.
    for side, base in ((-1, cx - rx + 1), (1, cx + rx - 1)):
        angle = [8, 45, 110][flippers] * side
        end = limb_end(base, cy - 2, 10, -angle)
        stroke(d, [(base, cy - 3), end], colour("penguin"), 3)
    # The scarf.
    stroke(d, [(cx - rx + 3, top + 13), (cx + rx - 2, top + 13)], colour("red"), 3)
    stroke(d, [(cx + rx - 4, top + 13), (cx + rx - 1, top + 20)], colour("red"), 2)
    stroke(d, [(cx - rx + 4, top + 14), (cx + rx - 3, top + 14)], colour("red_d"), 1)
    # Face: beak to the left, one eye on the white patch.
    polygon(d, [(cx - 7, top + 8), (cx - 13, top + 10), (cx - 7, top + 11)], colour("orange"))
    if eye:
        dot(img, cx - 5, top + 7, INK)
        dot(img, cx - 5, top + 8, INK)
    else:
        stroke(d, [(cx - 7, top + 7), (cx - 4, top + 7)], INK)
    return top


def penguin_hop(n):
    # Crouch, spring, fly, land: one hop per 12 frames.
    h = PENGUIN_HOP_H
    img = new_picture(PENGUIN_W, h)
    g = h - 1
    air = [0, 0, 5, 11, 15, 18, 18, 15, 11, 5, 0, 0][n]
    squash = [2, 4, 0, 0, 0, 0, 0, 0, 0, 0, 3, 1][n]
    flip = 2 if air >= 11 else (1 if air else 0)
    draw_penguin(img, g, squash=squash, lift=air, flippers=flip)
    return outlined(img)


def penguin_walk(n):
    # A waddle: the body rocks from foot to foot over 11 frames.
    h = PENGUIN_WALK_H
    layer = new_picture(PENGUIN_W, h)
    g = h - 1
    p = 2 * math.pi * n / 11
    step = round(2 * max(0.0, math.sin(p)))
    draw_penguin(layer, g, feet=(step, step), flippers=1 if abs(math.sin(p)) > 0.8 else 0)
    shear = 0.14 * math.sin(p)
    img = layer.transform(layer.size, Image.AFFINE, (1, shear, -shear * g, 0, 1, 0),
                          resample=Image.NEAREST, fillcolor=KEY)
    return outlined(img)


def penguin_stand(n):
    h = PENGUIN_STAND_H
    img = new_picture(PENGUIN_W, h)
    g = h - 1
    flippers = [0, 0, 1, 2, 1, 0][n]
    draw_penguin(img, g, flippers=flippers, eye=n not in (1, 5), squash=1 if n == 3 else 0)
    return outlined(img)


def penguin_umbrella(n):
    # Frame 1 is the standing penguin; it brings up the umbrella (2 to 5) and opens it (6 to 12).
    h = PENGUIN_UMBRELLA_H
    img = new_picture(PENGUIN_W, h)
    d = ImageDraw.Draw(img)
    g = h - 1
    top = draw_penguin(img, g, flippers=0 if n == 0 else 1)
    if n == 0:
        return outlined(img)
    hand = (27, top + 17)
    raise_t = min(1.0, n / 4)
    shaft_top = (hand[0] - 2 * raise_t, hand[1] - 8 - 30 * raise_t)
    stroke(d, [(hand[0], hand[1] + 3), (hand[0] + 2, hand[1] + 5)], INK, 1)
    stroke(d, [hand, shaft_top], colour("wood1"), 1)
    # The canopy: a tall narrow cone while closed, a wide low dome once open, in six panels.
    openness = max(0, n - 4) / 7
    half = 3 + 10 * openness
    high = 12 - 6 * openness
    tx, ty = shaft_top
    rim = ty + high
    panels = 6

    def dome_row(t):
        """The canopy's row at t, from -1 (its left rim) to 1 (its right rim)."""
        return ty + high * (1 - math.sqrt(max(0.0, 1 - t * t)))

    for k in range(panels):
        t0, t1 = -1 + 2 * k / panels, -1 + 2 * (k + 1) / panels
        polygon(d, [(tx + half * t0, dome_row(t0)), (tx + half * t1, dome_row(t1)),
                    (tx + half * t1, rim), (tx + half * t0, rim)],
                colour("red") if k % 2 == 0 else colour("yellow"))
    stroke(d, [(tx, ty - 2), (tx, ty)], INK)
    return outlined(img)


def penguin_sit(n):
    # Sits down (1 to 4) and dozes (5 and 6, which alternate), a small z over its head.
    h = PENGUIN_SIT_H
    img = new_picture(PENGUIN_W, h)
    d = ImageDraw.Draw(img)
    g = h - 1
    sit = [2, 4, 6, 8, 8, 8][n]
    top = draw_penguin(img, g, sit=sit, eye=n < 4, flippers=0, squash=1 if n == 5 else 0)
    outlined(img)
    if n >= 4:
        zx, zy = (24, top - 5) if n == 4 else (27, top - 9)
        size = 3 if n == 4 else 4
        stroke(d, [(zx, zy), (zx + size, zy), (zx, zy + size), (zx + size, zy + size)],
               colour("bright"))
    return img

