"""The snowman (entries tsst_, tsbr_): wakes, smiles, tips his hat and waves; later sweeps."""

import math

from PIL import ImageDraw

from .drawing import dot, ellipse, new_picture, outlined, polygon, stroke
from .layout import SNOWMAN_CX, SNOWMAN_H, SNOWMAN_W
from .palette import INK, colour


def draw_snowman(img, eyes="open", smile=1.0, hat_lift=0, arm=None, left_arm=None):
    """Draws the snowman standing on the picture's bottom row."""
    d = ImageDraw.Draw(img)
    h = img.size[1]
    g = h - 1
    cx = SNOWMAN_CX
    ellipse(d, cx, g - 9, 11, 9, colour("snow4"))
    ellipse(d, cx + 3, g - 7, 7, 6, colour("snow3"))
    ellipse(d, cx - 3, g - 12, 6, 5, colour("bright"))
    ellipse(d, cx, g - 23, 8, 7, colour("snow4"))
    ellipse(d, cx - 2, g - 25, 4, 3, colour("bright"))
    hy = g - 34
    ellipse(d, cx, hy, 6, 6, colour("snow4"))
    ellipse(d, cx - 2, hy - 2, 3, 2, colour("bright"))
    # Arms: sticks from the sides of the middle ball; arm angles in degrees above the horizon.
    right = 20 if arm is None else arm
    left = 20 if left_arm is None else left_arm
    for side, angle in ((1, right), (-1, left)):
        sx, sy = cx + side * 7, g - 24
        a = math.radians(angle)
        ex, ey = sx + side * math.cos(a) * 13, sy - math.sin(a) * 13
        stroke(d, [(sx, sy), (ex, ey)], colour("wood2"), 1)
        mx, my = sx + side * math.cos(a) * 9, sy - math.sin(a) * 9
        stroke(d, [(mx, my), (mx + side * 2, my - 3)], colour("wood2"), 1)
    stroke(d, [(cx - 7, hy + 6), (cx + 7, hy + 6)], colour("red"), 2)
    stroke(d, [(cx + 4, hy + 6), (cx + 6, hy + 12)], colour("red"), 2)
    stroke(d, [(cx - 6, hy + 7), (cx + 6, hy + 7)], colour("red_d"), 1)
    for by in (g - 26, g - 21, g - 15):
        dot(img, cx - 1, by, INK)
    # Face, looking a little to the left.
    if eyes == "open":
        dot(img, cx - 4, hy - 1, INK)
        dot(img, cx + 1, hy - 1, INK)
    else:
        stroke(d, [(cx - 5, hy - 1), (cx - 3, hy - 1)], INK)
        stroke(d, [(cx, hy - 1), (cx + 2, hy - 1)], INK)
    polygon(d, [(cx - 2, hy + 1), (cx - 9, hy + 2), (cx - 2, hy + 3)], colour("orange"))
    for k in range(-2, 3):
        dot(img, cx - 1 + k * 1.4, hy + 4 - (smile if abs(k) == 2 else 0), INK)
    # Top hat.
    top = hy - 5 - hat_lift
    d.rectangle((cx - 6, top, cx + 6, top), fill=INK)
    d.rectangle((cx - 4, top - 7, cx + 4, top - 1), fill=colour("penguin"))
    d.rectangle((cx - 4, top - 2, cx + 4, top - 2), fill=colour("red"))


def snowman_wake(n):
    img = new_picture(SNOWMAN_W, SNOWMAN_H)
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
    draw_snowman(img, eyes=eyes, smile=smile, hat_lift=hat, arm=arm)
    return outlined(img)


def snowman_sweep(n):
    img = new_picture(SNOWMAN_W, SNOWMAN_H)
    d = ImageDraw.Draw(img)
    g = img.size[1] - 1
    p = 2 * math.pi * n / 6
    sweep = math.sin(p)
    draw_snowman(img, eyes="open", smile=1.0, arm=-20, left_arm=-30)
    # The broom, held across the body, its head swinging over the ground.
    hx, hy = SNOWMAN_CX - 12, g - 17
    bx, by = SNOWMAN_CX - 20 + 6 * sweep, g - 2
    stroke(d, [(hx + 6, hy - 6), (bx, by - 3)], colour("wood3"), 1)
    polygon(d, [(bx - 5, by), (bx - 2, by - 4), (bx + 2, by - 4), (bx + 5, by)], colour("yellow_d"))
    stroke(d, [(bx - 2, by - 4), (bx + 2, by - 4)], colour("wood1"))
    outlined(img)
    # A puff of swept snow flies off the broom's leading side.
    side = -1 if math.cos(p) < 0 else 1
    for k in range(3):
        dot(img, bx + side * (7 + 2 * k), by - 1 - k - (n % 2), colour("bright"))
    return img

