"""The cast: every entry the show reads, in the order the show loads them.

Animated figures list their frames; a wait value is the frame delay the entry carries (only fsrun,
rdfly, ppw and ppb keep theirs; the show sets the others).
"""

from .banner import banner
from .board import clock, good_night, happy_new_year, icy_path, let_it_snow, make_a_wish
from .board import one_minute_left
from .bullfinch import bird_fly, bird_rest
from .cart import cart, roaster, smoke
from .flake import flake
from .fox import fox_rest, fox_run, fox_stand
from .penguin import penguin_hop, penguin_sit, penguin_stand, penguin_umbrella, penguin_walk
from .scenery import back_garden, back_square
from .snowman import snowman_sweep, snowman_wake

# Entry name without .qim, drawing, transparent.
LEADING_PICTURES = [
    ("back2", back_garden, 0),
    ("back1", back_square, 0),
    ("shp", cart, 1),
]
# Entry name's prefix (frame n is prefix + n, from 1), frame count, drawing of frame n from 0,
# wait value.
ANIMATIONS = [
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
# The board's messages and the big flake, all transparent.
TRAILING_PICTURES = [
    ("warntime", one_minute_left),
    ("stapl", let_it_snow),
    ("if", make_a_wish),
    ("hny", happy_new_year),
    ("warnai", icy_path),
    ("shics", good_night),
    ("flake", flake),
]
# The picture whose palette is the night's: the closing scene fades toward it.
NIGHT_PICTURE = "shics"


def cast_pictures():
    """Yields (entry name without .qim, picture, transparent, wait value) in the show's order."""
    for name, draw, transparent in LEADING_PICTURES:
        yield name, draw(), transparent, 0
    for prefix, count, draw_frame, wait in ANIMATIONS:
        for n in range(count):
            yield f"{prefix}{n + 1}", draw_frame(n), 1, wait
    for name, draw in TRAILING_PICTURES:
        yield name, draw(), 1, 0
