"""The two backgrounds: the main scene in the town square (back1) and the garden where the show
opens and closes (back2). Both keep large flat areas so that their PCX bodies stay small."""

import math
import random

from PIL import Image, ImageDraw

from .drawing import dejavu, dot, ellipse, new_picture, polygon, stroke
from .layout import (BOARD_H, BOARD_W, BOARD_X, BOARD_Y, GARDEN_HORIZON, SCREEN_H, SCREEN_W,
                     SQUARE_HORIZON)
from .palette import SKY_BANDS, colour


def draw_sky(img, rng, horizon):
    """The sky's bands down to the horizon, with 70 stars in its upper part."""
    d = ImageDraw.Draw(img)
    band = horizon / SKY_BANDS
    for n in range(SKY_BANDS):
        d.rectangle((0, round(n * band), SCREEN_W - 1, round((n + 1) * band) - 1),
                    fill=colour(f"sky{n}"))
    for _ in range(70):
        x, y = rng.randrange(SCREEN_W), rng.randrange(int(horizon * 0.8))
        recolour_sky(img, [(x, y)], "star")


def recolour_sky(img, pixels, kind):
    """Turns sky pixels into the same band's star, title or end colour."""
    band_of = {colour(f"sky{n}"): n for n in range(SKY_BANDS)}
    for x, y in pixels:
        n = band_of.get(img.getpixel((x, y)))
        if n is not None:
            img.putpixel((x, y), colour(f"{kind}{n}"))


def write_in_sky(img, text, face, cx, top, kind):
    """Letters text, centred on column cx below row top, in the sky's star, title or end colour."""
    mask = Image.new("1", img.size, 0)
    d = ImageDraw.Draw(mask)
    d.fontmode = "1"
    box = d.textbbox((0, 0), text, font=face)
    d.text((cx - (box[2] - box[0]) // 2 - box[0], top - box[1]), text, font=face, fill=1)
    px = mask.load()
    recolour_sky(img, [(x, y) for y in range(img.size[1]) for x in range(img.size[0])
                        if px[x, y]], kind)


def draw_moon(d, x, y):
    ellipse(d, x, y, 11, 11, colour("moon"))
    ellipse(d, x + 3, y - 3, 3, 2, colour("moon_d"))
    ellipse(d, x - 4, y + 3, 2, 2, colour("moon_d"))
    ellipse(d, x + 2, y + 5, 1, 1, colour("moon_d"))


def draw_pine(d, x, base, height, shade="pine"):
    for k in range(4):
        t = k / 4
        w = (1 - t) * height * 0.38 + 2
        y0 = base - height * t
        polygon(d, [(x - w, y0), (x, y0 - height * 0.4), (x + w, y0)], colour(shade))
        stroke(d, [(x - w + 1, y0), (x - w * 0.3, y0 - 1)], colour("snow2"))
    d.rectangle((x - 1, base, x + 1, base + 2), fill=colour("wood0"))


def draw_hills(d, top, amp, index, phase):
    pts = [(0, SCREEN_H)]
    for x in range(0, SCREEN_W + 8, 8):
        pts.append((x, top + amp * math.sin(x / 37 + phase) + amp * 0.5 * math.sin(x / 13)))
    pts.append((SCREEN_W, SCREEN_H))
    polygon(d, pts, index)


def draw_ground(d, top):
    d.rectangle((0, top, SCREEN_W - 1, SCREEN_H - 1), fill=colour("snow3"))
    d.rectangle((0, top + 14, SCREEN_W - 1, SCREEN_H - 1), fill=colour("snow4"))
    d.rectangle((0, top + 36, SCREEN_W - 1, SCREEN_H - 1), fill=colour("snow5"))
    stroke(d, [(0, top), (SCREEN_W - 1, top)], colour("snow1"))


def draw_fence(d, right):
    # The top rail is row 148: the bullfinch lands on it at (60,128) in a frame 20 rows high.
    for x in range(2, right, 14):
        d.rectangle((x, 142, x + 3, 178), fill=colour("wood2"))
        d.rectangle((x, 142, x + 1, 178), fill=colour("wood3"))
        d.rectangle((x - 1, 140, x + 4, 141), fill=colour("bright"))
    d.rectangle((0, 148, right, 151), fill=colour("wood3"))
    d.rectangle((0, 148, right, 148), fill=colour("bright"))
    d.rectangle((0, 163, right, 166), fill=colour("wood2"))
    d.rectangle((0, 163, right, 163), fill=colour("snow5"))


def draw_house(d, x, y, w, h, wall, roof_h, windows, door=True):
    d.rectangle((x, y, x + w, y + h), fill=colour(wall))
    d.rectangle((x, y, x + 1, y + h), fill=colour(wall + "_l"))
    polygon(d, [(x - 4, y + 1), (x + w / 2, y - roof_h), (x + w + 4, y + 1)], colour("snow4"))
    polygon(d, [(x - 4, y + 1), (x + w / 2, y - roof_h), (x + w / 2, y - roof_h + 3),
                (x - 1, y + 2)], colour("bright"))
    stroke(d, [(x - 4, y + 2), (x + w + 4, y + 2)], colour("snow1"))
    for wx, wy in windows:
        d.rectangle((wx, wy, wx + 7, wy + 8), fill=colour("window"))
        d.rectangle((wx, wy + 5, wx + 7, wy + 8), fill=colour("window_d"))
        stroke(d, [(wx + 3, wy), (wx + 3, wy + 8)], colour("wood1"))
        stroke(d, [(wx, wy + 4), (wx + 7, wy + 4)], colour("wood1"))
        stroke(d, [(wx - 1, wy + 9), (wx + 8, wy + 9)], colour("bright"))
    if door:
        door_x = x + w - 14
        d.rectangle((door_x, y + h - 16, door_x + 8, y + h), fill=colour("wood2"))


def draw_lamp_post(d, x, base):
    d.rectangle((x, base - 50, x + 1, base), fill=colour("grey1"))
    d.rectangle((x - 3, base - 57, x + 4, base - 50), fill=colour("lamp"))
    d.rectangle((x - 4, base - 59, x + 5, base - 58), fill=colour("grey1"))
    stroke(d, [(x - 4, base - 60), (x + 5, base - 60)], colour("bright"))


def draw_clock_board(d, img):
    """The clock board on its two posts, its frame round the lit area, dark with its LED grid."""
    for post_x in (47, 111):
        d.rectangle((post_x, 124, post_x + 3, 188), fill=colour("grey2"))
        d.rectangle((post_x, 124, post_x, 188), fill=colour("grey4"))
    d.rectangle((BOARD_X - 3, BOARD_Y - 3, BOARD_X + BOARD_W + 2, BOARD_Y + BOARD_H + 2),
                fill=colour("grey1"))
    d.rectangle((BOARD_X - 2, BOARD_Y - 2, BOARD_X + BOARD_W + 1, BOARD_Y + BOARD_H + 1),
                fill=colour("grey3"))
    d.rectangle((BOARD_X, BOARD_Y, BOARD_X + BOARD_W - 1, BOARD_Y + BOARD_H - 1),
                fill=colour("display"))
    for y in range(BOARD_Y + 1, BOARD_Y + BOARD_H, 3):
        for x in range(BOARD_X + 1, BOARD_X + BOARD_W, 3):
            img.putpixel((x, y), colour("led_grid"))
    polygon(d, [(BOARD_X - 4, BOARD_Y - 3), (BOARD_X + 6, BOARD_Y - 7),
                (BOARD_X + 70, BOARD_Y - 6), (BOARD_X + BOARD_W + 3, BOARD_Y - 3)],
            colour("bright"))


def back_square():
    rng = random.Random(1231)
    img = new_picture(SCREEN_W, SCREEN_H)
    d = ImageDraw.Draw(img)
    draw_sky(img, rng, SQUARE_HORIZON)
    draw_moon(d, 286, 26)
    draw_hills(d, 112, 6, colour("hill_d"), 0.5)
    for x in range(6, 320, 23):
        draw_pine(d, x + rng.randrange(8), 124 + rng.randrange(6), 16 + rng.randrange(10), "pine_d")
    draw_hills(d, 126, 4, colour("hill"), 2.0)
    draw_house(d, 196, 98, 44, 40, "brick", 18, [(204, 106), (222, 106), (204, 122)])
    d.rectangle((230, 76, 235, 88), fill=colour("brick_d"))
    draw_house(d, 252, 90, 56, 48, "wall", 22,
               [(260, 98), (278, 98), (296, 98), (260, 116), (278, 116)])
    d.rectangle((296, 66, 301, 78), fill=colour("brick_d"))
    draw_ground(d, 138)
    draw_pine(d, 168, 142, 30)
    draw_lamp_post(d, 310, 172)
    # A trodden path across the square.
    polygon(d, [(0, 186), (120, 180), (320, 183), (320, 192), (140, 190), (0, 196)],
            colour("snow2"))
    draw_fence(d, 140)
    draw_clock_board(d, img)
    # Snow drifts against the fence and the posts.
    for x, w in ((0, 30), (58, 26), (100, 30), (290, 40)):
        ellipse(d, x + w / 2, 184, w / 2, 5, colour("snow5"))
    return img


def back_garden():
    rng = random.Random(2025)
    img = new_picture(SCREEN_W, SCREEN_H)
    d = ImageDraw.Draw(img)
    draw_sky(img, rng, GARDEN_HORIZON)
    draw_moon(d, 40, 30)
    draw_hills(d, 118, 8, colour("hill_d"), 1.3)
    draw_hills(d, 130, 5, colour("hill"), 0.2)
    for x in range(150, 320, 19):
        draw_pine(d, x + rng.randrange(6), 128 + rng.randrange(5), 14 + rng.randrange(8), "pine_d")
    draw_ground(d, 140)
    # The cottage at the left, behind the fence.
    draw_house(d, 6, 96, 60, 46, "brick", 24, [(16, 106), (40, 106)], door=False)
    d.rectangle((48, 70, 54, 84), fill=colour("brick_d"))
    # The big fir with its lights; the bulbs glow at night.
    tx, tb = 104, 150
    for k in range(5):
        t = k / 5
        w = (1 - t) * 28 + 4
        y0 = tb - 14 * k
        polygon(d, [(tx - w, y0), (tx, y0 - 26), (tx + w, y0)], colour("pine"))
        polygon(d, [(tx - w, y0), (tx, y0 - 26), (tx - w * 0.2, y0)], colour("pine_l"))
        stroke(d, [(tx - w + 1, y0), (tx + w - 1, y0)], colour("snow2"))
    d.rectangle((tx - 2, tb, tx + 2, tb + 6), fill=colour("wood0"))
    polygon(d, [(tx, tb - 92), (tx - 3, tb - 85), (tx + 3, tb - 85)], colour("yellow"))
    bulbs = [colour("bulb_r"), colour("bulb_y"), colour("bulb_b"), colour("bulb_g")]
    for k in range(22):
        y = tb - 6 - rng.randrange(78)
        half = (y - (tb - 84)) * 0.36
        x = tx + rng.uniform(-half, half)
        dot(img, x, y, bulbs[k % 4])
    draw_fence(d, 138)
    # The snowman's and the fox's patch of the garden: a path and a sledge.
    polygon(d, [(140, 199), (170, 178), (320, 176), (320, 186), (190, 188), (170, 199)],
            colour("snow2"))
    d.rectangle((292, 170, 316, 172), fill=colour("red"))
    stroke(d, [(290, 175), (318, 175)], colour("wood1"))
    stroke(d, [(294, 172), (292, 175)], colour("wood1"))
    stroke(d, [(314, 172), (316, 175)], colour("wood1"))
    draw_lamp_post(d, 150, 160)
    for x, w in ((0, 30), (58, 26), (104, 34)):
        ellipse(d, x + w / 2, 182, w / 2, 5, colour("snow5"))
    # The title of the opening evening; at night the closing words and the key that ends it.
    write_in_sky(img, "A Minute to Midnight", dejavu("DejaVuSerif-Bold.ttf", 17), 196, 10, "title")
    write_in_sky(img, "The End", dejavu("DejaVuSerif-Bold.ttf", 17), 212, 40, "end")
    write_in_sky(img, "press Enter", dejavu("DejaVuSans.ttf", 9), 212, 62, "end")
    return img

