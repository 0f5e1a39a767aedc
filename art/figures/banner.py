"""The banner across the top (bar_), with its lights chasing round in three steps."""

import math

from PIL import ImageDraw

from .drawing import dejavu, dot, new_picture, outlined, polygon, stroke
from .layout import BANNER_H, BANNER_W
from .palette import colour


def banner(n):
    img = new_picture(BANNER_W, BANNER_H)
    d = ImageDraw.Draw(img)
    stroke(d, [(1, 4), (32, 8), (64, 9), (96, 8), (126, 4)], colour("grey2"))
    d.rectangle((14, 9, 113, 21), fill=colour("red"))
    d.rectangle((14, 9, 113, 10), fill=colour("red_l"))
    for x0 in range(14, 114, 10):
        polygon(d, [(x0, 21), (x0 + 5, 23), (x0 + 10, 21)], colour("red_d"))
    face = dejavu("DejaVuSans-Bold.ttf", 9)
    d.fontmode = "1"
    text = "NEW YEAR'S EVE"
    box = d.textbbox((0, 0), text, font=face)
    d.text(((BANNER_W - (box[2] - box[0])) // 2 - box[0], 11 - box[1]), text, font=face,
           fill=colour("yellow_l"))
    outlined(img)
    # The string of lights sags between the banner's ends.
    bulbs = [colour("bulb_r"), colour("bulb_y"), colour("bulb_g")]
    for k, x in enumerate(range(4, 126, 8)):
        y = round(4 + 5 * math.sin(math.pi * x / 127))
        bulb = bulbs[(k + n) % 3]
        dot(img, x, y + 1, bulb)
        dot(img, x, y + 2, bulb)
        dot(img, x + 1, y + 1, bulb)
        dot(img, x + 1, y + 2, bulb)
    return img
