"""The bullfinch (entries rdfly_, rdsl_): drawn facing left."""

import math

from PIL import ImageDraw

from .drawing import dot, ellipse, new_picture, outlined, polygon, stroke
from .layout import BIRD_FLY_H, BIRD_FLY_W, BIRD_REST_H, BIRD_REST_W
from .palette import INK, colour


def draw_bird_head(d, img, hx, hy, facing=-1, eye=True):
    """Red cheeks under a black cap; the short thick beak points to the facing side."""
    ellipse(d, hx, hy, 4.5, 4.5, colour("red"))
    d.pieslice((round(hx - 5), round(hy - 5), round(hx + 5), round(hy + 5)), 180, 360, fill=INK)
    bx = hx + facing * 4
    polygon(d, [(bx, hy - 1), (bx + facing * 3, hy), (bx, hy + 2)], colour("grey2"))
    if eye:
        dot(img, hx + facing * 2, hy + 1, INK)
    else:
        dot(img, hx + facing * 2, hy + 1, colour("red_d"))


def bird_fly(n):
    img = new_picture(BIRD_FLY_W, BIRD_FLY_H)
    d = ImageDraw.Draw(img)
    p = 2 * math.pi * n / 8  # two wing beats per 16 frames
    bob = round(1.5 * math.cos(p))
    cx, cy = 16, 15 + bob
    up = math.cos(p)
    tip = (cx + 7 + 2 * up, cy - 1 - 13 * up)
    # The far wing shows behind the body on the upstroke.
    polygon(d, [(cx - 2, cy - 2), (cx + 5, cy - 2), (tip[0] + 7, tip[1] + 2),
                (tip[0] + 3, tip[1])], colour("grey2"))
    polygon(d, [(cx + 7, cy - 2), (cx + 18, cy - 3), (cx + 16, cy), (cx + 18, cy + 3),
                (cx + 7, cy + 2)], INK)
    ellipse(d, cx, cy, 10, 5, colour("grey5"))
    ellipse(d, cx - 2, cy + 2, 7, 3.5, colour("red"))
    ellipse(d, cx - 4, cy + 1, 3, 2, colour("red_l"))
    ellipse(d, cx + 8, cy, 1.5, 1.5, colour("bright"))
    draw_bird_head(d, img, cx - 10, cy - 2)
    # The near wing: black flight feathers with a pale bar.
    root = [(cx - 5, cy - 1), (cx + 5, cy)]
    polygon(d, [root[0], root[1], (tip[0] + 6, tip[1] + 2 * up),
                (tip[0] + 3, tip[1] + 3 * up), (tip[0], tip[1])], INK)
    mid = ((cx + tip[0]) / 2, (cy + tip[1]) / 2)
    stroke(d, [(mid[0] - 2, mid[1]), (mid[0] + 4, mid[1] + up)], colour("grey6"))
    return outlined(img)


def bird_rest(n):
    # Perched on the fence rail: 1 sits, 2 looks back, 3 fluffs up, 4 blinks.
    img = new_picture(BIRD_REST_W, BIRD_REST_H)
    d = ImageDraw.Draw(img)
    g = BIRD_REST_H - 1
    puff = 1 if n == 2 else 0
    cx, cy = 14, g - 7
    stroke(d, [(cx + 5, cy + 1), (cx + 12, cy + 5)], INK, 3)
    ellipse(d, cx, cy, 7 + puff, 5 + puff, colour("grey5"))
    ellipse(d, cx - 2, cy + 2, 5 + puff, 3.5 + puff, colour("red"))
    ellipse(d, cx - 3, cy + 1, 2, 2, colour("red_l"))
    ellipse(d, cx + 3, cy, 5, 3, INK)
    stroke(d, [(cx + 1, cy - 1), (cx + 6, cy)], colour("grey6"))
    draw_bird_head(d, img, cx - 4, cy - 6 - puff, facing=1 if n == 1 else -1, eye=(n != 3))
    stroke(d, [(cx - 2, cy + 5), (cx - 2, g)], colour("grey2"))
    stroke(d, [(cx + 1, cy + 5), (cx + 1, g)], colour("grey2"))
    return outlined(img)

