"""The fox (entries fsst_, fsrun_, fssl_): drawn facing left; the show mirrors it to face right."""

import math

from PIL import ImageDraw

from .drawing import dot, ellipse, limb_end, new_picture, outlined, polygon, stroke
from .layout import FOX_REST_H, FOX_RUN_H, FOX_STAND_H, FOX_W
from .palette import INK, colour


def draw_fox_tail(d, x, y, lift):
    """A bushy tail from the rump at (x, y), raised by lift degrees, with a white tip."""
    a = math.radians(25 + lift)
    tip = (x + math.cos(a) * 9, y - math.sin(a) * 9)
    mid = (x + math.cos(a) * 5, y - math.sin(a) * 5)
    polygon(d, [(x, y - 3), mid, tip, (tip[0] + 2, tip[1] + 3), (mid[0] + 2, mid[1] + 4),
                (x, y + 3)], colour("fox"))
    ellipse(d, (x + mid[0]) / 2 + 1, (y + mid[1]) / 2 + 1, 5, 4, colour("fox"))
    ellipse(d, tip[0], tip[1] + 1, 2.5, 2.5, colour("cream"))


def draw_fox_head(d, img, x, y, ears=0, eye="open"):
    """Head centred at (x, y), snout to the left."""
    polygon(d, [(x - 3, y - 4), (x - 3 - ears, y - 11), (x + 1, y - 5)], colour("fox_d"))
    polygon(d, [(x + 1, y - 5), (x + 3, y - 11), (x + 5, y - 3)], colour("fox"))
    ellipse(d, x, y, 5, 5, colour("fox"))
    polygon(d, [(x - 3, y - 1), (x - 11, y + 2), (x - 10, y + 4), (x - 2, y + 4)], colour("fox"))
    polygon(d, [(x - 9, y + 3), (x - 2, y + 4), (x + 3, y + 5), (x - 1, y + 6)], colour("cream"))
    dot(img, x - 11, y + 2, INK)
    dot(img, x - 12, y + 2, INK)
    if eye == "open":
        dot(img, x - 3, y - 1, INK)
        dot(img, x - 3, y - 2, INK)
    else:
        dot(img, x - 4, y - 1, colour("fox_d"))
        dot(img, x - 3, y - 1, colour("fox_d"))


def draw_fox_leg(d, x, y, length, degrees, index):
    end = limb_end(x, y, length, degrees)
    stroke(d, [(x, y), end], index, 2)
    stroke(d, [end, (end[0] - 1, end[1])], INK, 2)


def fox_frame(h, body_lift=0, legs=(0, 0, 0, 0), tail=0, ears=0, eye="open", head_dy=0,
              stretch=0):
    img = new_picture(FOX_W, h)
    d = ImageDraw.Draw(img)
    g = h - 1 - body_lift
    by = g - 14  # the body's middle row
    draw_fox_tail(d, 36 + stretch, by - 1, tail)
    front, front2, back, back2 = legs
    draw_fox_leg(d, 33 + stretch, by + 3, 11, back2, colour("fox_d"))
    draw_fox_leg(d, 16 - stretch, by + 3, 11, front2, colour("fox_d"))
    ellipse(d, 26, by, 12 + stretch, 6, colour("fox"))
    ellipse(d, 18 - stretch, by + 1, 5, 4, colour("cream"))
    draw_fox_leg(d, 31 + stretch, by + 3, 11, back, colour("fox"))
    draw_fox_leg(d, 18 - stretch, by + 3, 11, front, colour("fox"))
    draw_fox_head(d, img, 13 - stretch, by - 7 + head_dy, ears, eye)
    return outlined(img)


def fox_stand(n):
    # Frame 1 is held for five seconds; 2 to 5 flick the tail and an ear and blink.
    tails = [0, 14, 24, 12, 2]
    ears = [0, 2, 0, 0, 1]
    eyes = ["open", "open", "open", "closed", "open"]
    return fox_frame(FOX_STAND_H, tail=tails[n], ears=ears[n], eye=eyes[n],
                     legs=(3, -3, -3, 3))


def fox_run(n):
    # A gallop: two strides per 16 frames, the body rising while the legs gather.
    p = 2 * math.pi * n / 8
    lift = round(3 + 3 * math.sin(p))
    swing = math.cos(p) * 42
    return fox_frame(FOX_RUN_H, body_lift=lift,
                     legs=(swing, swing - 14, -swing, -swing + 14),
                     tail=-6 + 8 * math.sin(p), ears=2, head_dy=round(math.sin(p)),
                     stretch=round(1.5 * math.cos(p)))


def fox_rest(n):
    # Lying with the head up, slowly blinking.
    h = FOX_REST_H
    img = new_picture(FOX_W, h)
    d = ImageDraw.Draw(img)
    g = h - 1
    draw_fox_tail(d, 34, g - 4, -20 + 6 * n)
    ellipse(d, 27, g - 5, 12, 5, colour("fox"))
    ellipse(d, 30, g - 7, 7, 3, colour("fox_l"))
    stroke(d, [(10, g - 1), (22, g - 1)], colour("fox_d"), 2)
    stroke(d, [(6, g), (9, g)], INK, 1)
    ellipse(d, 18, g - 4, 5, 4, colour("cream"))
    draw_fox_head(d, img, 14, g - 12, 1, "open" if n == 0 else "closed")
    return outlined(img)

