"""The chestnut cart (shp), its roaster with the fire coming up (cgr) and the roaster's smoke
(smk)."""

import math

from PIL import ImageDraw

from .drawing import dot, ellipse, new_picture, outlined, polygon, stroke
from .layout import CART_H, CART_W, ROASTER_H, ROASTER_W, SMOKE_H, SMOKE_W
from .palette import INK, colour


def cart():
    img = new_picture(CART_W, CART_H)
    d = ImageDraw.Draw(img)
    g = CART_H - 1
    deck = g - 22
    # Canopy on two posts over the right-hand part; the roaster stands at the left end.
    stroke(d, [(27, deck), (27, 6)], colour("wood1"), 2)
    stroke(d, [(55, deck), (55, 6)], colour("wood1"), 2)
    polygon(d, [(22, 6), (28, 1), (56, 1), (59, 6)], colour("red"))
    for k in range(6):
        x0 = 22 + k * 6.2
        polygon(d, [(x0, 6), (x0 + 3, 6), (x0 + 2, 1), (x0 + 1, 1)], colour("bright"))
        ellipse(d, x0 + 3, 7, 3, 1.5, colour("red") if k % 2 == 0 else colour("bright"))
    d.rectangle((24, 9, 57, 15), fill=colour("wood3"))
    # Chestnuts painted on the sign: pictures, not letters, because the cart is shown mirrored.
    for x0 in (30, 38, 46):
        ellipse(d, x0 + 2, 12, 2.5, 2, colour("fox_d"))
        d.rectangle((x0, 10, x0 + 4, 10), fill=colour("yellow_l"))
    # The box with panels.
    d.rectangle((4, deck, 58, deck + 12), fill=colour("wood3"))
    d.rectangle((4, deck, 58, deck + 1), fill=colour("wood4"))
    for x0 in (8, 24, 40):
        d.rectangle((x0, deck + 4, x0 + 12, deck + 10), fill=colour("wood2"))
    stroke(d, [(58, deck + 4), (59, deck + 2)], colour("wood1"), 2)
    # Wheels.
    for wx in (17, 46):
        ellipse(d, wx, g - 7, 7, 7, colour("wood1"))
        ellipse(d, wx, g - 7, 5, 5, colour("wood3"))
        for a in range(0, 180, 45):
            r = math.radians(a)
            stroke(d, [(wx - 5 * math.cos(r), g - 7 - 5 * math.sin(r)),
                       (wx + 5 * math.cos(r), g - 7 + 5 * math.sin(r))], colour("wood1"))
        ellipse(d, wx, g - 7, 1, 1, colour("grey3"))
    # Snow on the canopy.
    stroke(d, [(24, 0), (57, 0)], colour("bright"))
    return outlined(img)


def roaster(n):
    # The fire comes up over nine frames, then chestnuts pop out of the pan.
    img = new_picture(ROASTER_W, ROASTER_H)
    d = ImageDraw.Draw(img)
    d.rectangle((3, 7, 17, 14), fill=colour("grey2"))
    d.rectangle((3, 7, 17, 8), fill=colour("grey4"))
    coals = ["ember", "ember", "fire_r", "fire_r", "fire_o", "fire_o", "fire_y", "fire_y",
             "fire_y"][n]
    for x0 in (5, 9, 13):
        d.rectangle((x0, 10, x0 + 2, 12), fill=colour(coals))
    heat = n / 8
    for k, x0 in enumerate((5, 9, 13, 7, 11)):
        tall = heat * (5 - (k % 3)) - k * 0.3
        if tall >= 1:
            polygon(d, [(x0 - 1.5, 7), (x0 + 0.5, 7 - tall), (x0 + 2.5, 7)],
                    colour("fire_o") if k < 3 else colour("fire_y"))
    stroke(d, [(2, 6), (18, 6)], INK)
    for k in range(max(0, n - 4)):
        nut_x, nut_y = 4 + (k * 5) % 13, 5 - (k * 3) % 5
        ellipse(d, nut_x, nut_y, 1, 1, colour("wood2"))
    if n == 0:
        dot(img, 10, 5, colour("smoke"))
    return outlined(img)


def smoke(n):
    img = new_picture(SMOKE_W, SMOKE_H)
    d = ImageDraw.Draw(img)
    for k in range(3):
        y = 15 - ((n + k) % 3) * 6
        r = 1.5 + (15 - y) / 6
        x = 9 + math.sin((y + n) / 3.0) * 2.5
        ellipse(d, x, y, r, r * 0.9, colour("smoke_l") if k % 2 else colour("smoke"))
    return img

