"""The big snow flake (flake): six arms with a pair of side branches each."""

import math

from .drawing import dot, new_picture
from .layout import FLAKE_SIZE
from .palette import WHITE, colour


def flake():
    img = new_picture(FLAKE_SIZE, FLAKE_SIZE)
    centre = FLAKE_SIZE // 2
    for arm in range(6):
        r = math.radians(arm * 60)
        for k in range(1, 6):
            dot(img, centre + math.cos(r) * k, centre + math.sin(r) * k,
                WHITE if k < 5 else colour("snow3"))
        bx, by = centre + math.cos(r) * 3, centre + math.sin(r) * 3
        for side in (-1, 1):
            branch = r + side * math.radians(60)
            dot(img, bx + math.cos(branch), by + math.sin(branch), colour("snow4"))
    dot(img, centre, centre, WHITE)
    return img
