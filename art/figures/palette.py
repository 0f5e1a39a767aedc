"""The show's palette: one master palette of 6-bit DAC colours (0..63) shared by every picture,
and its night version, carried only by the "Good night!" picture, whose palette the closing scene
fades toward. Night keeps what glows (lit windows, lamps, stars, fire) and darkens the rest.

Colours are named; a picture is drawn in palette indices, found by name with colour().
"""

import functools

# The transparent pictures keep the key colour at their top left; the ink rings every figure.
KEY = 0
INK = 1
# The small snow flakes the show draws itself are colour 255.
WHITE = 255

GREYS = [(12, 12, 16), (20, 20, 25), (28, 28, 33), (36, 36, 41), (44, 44, 49), (51, 51, 55),
         (57, 57, 60)]

# The evening sky in bands from the top down to the horizon, and the same bands at night.
SKY_BANDS = 14
SKY_TOP, SKY_LOW = (3, 5, 18), (24, 27, 46)
NIGHT_SKY_TOP, NIGHT_SKY_LOW = (0, 0, 5), (5, 6, 17)
STAR_AT_NIGHT = (58, 58, 50)
TITLE_IN_EVENING = (63, 56, 30)
END_AT_NIGHT = (56, 58, 63)

# The colours after the sky's, in index order: name, evening colour and night colour (None: the
# evening colour darkened).
LATER_COLOURS = [
    ("moon", (60, 60, 50), (62, 62, 54)),
    ("moon_d", (50, 50, 42), (52, 52, 46)),
    ("snow0", (30, 34, 50), None),
    ("snow1", (36, 40, 54), None),
    ("snow2", (42, 46, 58), None),
    ("snow3", (48, 52, 61), None),
    ("snow4", (54, 57, 63), None),
    ("snow5", (59, 61, 63), None),
    ("hill", (22, 26, 42), None),
    ("hill_d", (16, 19, 34), None),
    ("wood0", (11, 6, 3), None),
    ("wood1", (19, 11, 5), None),
    ("wood2", (27, 17, 8), None),
    ("wood3", (36, 24, 13), None),
    ("wood4", (44, 32, 18), None),
    ("fox_d", (38, 14, 3), None),
    ("fox", (54, 25, 6), None),
    ("fox_l", (61, 38, 15), None),
    ("cream", (62, 58, 50), None),
    ("red_d", (30, 3, 6), None),
    ("red", (50, 8, 11), None),
    ("red_l", (61, 26, 24), None),
    ("pine_d", (2, 12, 9), None),
    ("pine", (5, 19, 13), None),
    ("pine_l", (10, 27, 18), None),
    ("orange_d", (46, 20, 2), None),
    ("orange", (61, 36, 5), None),
    ("yellow_d", (46, 34, 4), None),
    ("yellow", (61, 52, 12), None),
    ("yellow_l", (63, 61, 38), None),
    ("green", (8, 40, 18), None),
    ("green_l", (20, 54, 28), None),
    ("blue", (10, 22, 50), None),
    ("blue_l", (24, 40, 60), None),
    ("pink", (60, 38, 40), None),
    ("penguin", (6, 7, 14), None),
    ("penguin_l", (16, 18, 30), None),
    ("brick_d", (30, 14, 11), None),
    ("brick", (40, 20, 15), None),
    ("brick_l", (47, 27, 20), None),
    ("wall_d", (28, 30, 38), None),
    ("wall", (36, 38, 47), None),
    ("wall_l", (44, 46, 54), None),
    # What glows keeps its light at night.
    ("window", (58, 46, 18), (60, 48, 18)),
    ("window_d", (46, 30, 10), (50, 32, 10)),
    ("lamp", (63, 58, 34), (63, 60, 38)),
    ("lamp_glow", (40, 38, 36), (22, 20, 16)),
    ("bulb_r", (63, 16, 12), (63, 18, 14)),
    ("bulb_y", (63, 54, 10), (63, 56, 14)),
    ("bulb_g", (12, 58, 20), (14, 60, 22)),
    ("bulb_b", (20, 36, 63), (22, 38, 63)),
    ("bulb_off", (16, 14, 14), (8, 7, 8)),
    ("fire_r", (56, 10, 2), (58, 12, 2)),
    ("fire_o", (63, 34, 4), (63, 36, 6)),
    ("fire_y", (63, 58, 22), (63, 60, 26)),
    ("ember", (34, 8, 4), (36, 8, 4)),
    ("led", (63, 44, 8), (63, 46, 10)),
    ("led_d", (36, 18, 2), (38, 20, 4)),
    ("led_grid", (9, 6, 6), (6, 4, 5)),
    ("display", (4, 3, 7), (2, 2, 5)),
    ("bright", (63, 63, 63), None),  # white of everything but the snow flakes
    ("smoke", (46, 46, 50), None),
    ("smoke_l", (54, 54, 57), None),
]


def darkened(rgb):
    """The night version of an evening colour that does not glow."""
    r, g, b = rgb
    return (round(r * 0.42), round(g * 0.46), min(63, round(b * 0.62 + 3)))


def blended(a, b, t):
    """The colour a fraction t of the way from a to b."""
    return tuple(round(a[k] + (b[k] - a[k]) * t) for k in range(3))


def palette_entries():
    """Yields (name, evening colour, night colour or None) in index order, from index 0."""
    yield "key", (0, 0, 0), (0, 0, 0)
    yield "ink", (2, 2, 6), (1, 1, 4)
    for n, grey in enumerate(GREYS):
        yield f"grey{n + 1}", grey, None
    for n in range(SKY_BANDS):
        t = n / (SKY_BANDS - 1)
        evening, night = blended(SKY_TOP, SKY_LOW, t), blended(NIGHT_SKY_TOP, NIGHT_SKY_LOW, t)
        yield f"sky{n}", evening, night
        # A star is the sky itself in the evening and shines out in the night; the show's title
        # shines in the evening sky and is gone at night, when "The End" comes out instead.
        yield f"star{n}", evening, STAR_AT_NIGHT
        yield f"title{n}", TITLE_IN_EVENING, night
        yield f"end{n}", evening, END_AT_NIGHT
    yield from LATER_COLOURS


class Palette:
    """The 256 colours by index, evening and night, and the index of every named colour."""

    def __init__(self, entries):
        self.evening = [(0, 0, 0)] * 256
        self.night = [None] * 256
        self.index_of = {}
        for index, (name, evening, night) in enumerate(entries):
            assert index < WHITE, "the palette is full"
            self.evening[index] = evening
            self.night[index] = night
            self.index_of[name] = index
        assert self.index_of["key"] == KEY and self.index_of["ink"] == INK
        self.evening[WHITE] = (63, 63, 63)
        self.night[WHITE] = (63, 63, 63)
        self.index_of["white"] = WHITE

    def dac_colours(self, at_night):
        """The 256 6-bit colours of the evening or of the night."""
        if not at_night:
            return list(self.evening)
        return [night if night is not None else darkened(evening)
                for evening, night in zip(self.evening, self.night)]


@functools.cache
def show_palette():
    return Palette(palette_entries())


def colour(name):
    """The palette index of the named colour."""
    return show_palette().index_of[name]


def with_show_palette(img, at_night):
    """A copy of the picture carrying the show's palette (evening or night) in 8-bit colours."""
    shown = img.copy()
    flat = []
    for r, g, b in show_palette().dac_colours(at_night):
        # The DAC's 6 bits widened to 8 the way a 6-bit value maps onto 0..255.
        flat += [(r << 2) | (r >> 4), (g << 2) | (g >> 4), (b << 2) | (b >> 4)]
    shown.putpalette(flat)
    return shown
