"""The clock board (cmd_) and what it says: lettering on a transparent ground, shown in the board's
lit area."""

from .drawing import dejavu, dot, lettering
from .layout import BOARD_H, BOARD_W
from .palette import colour


def clock(n):
    """The last minute: 23:59 with the colon blinking, and the seconds' dots under it."""
    face = dejavu("DejaVuSansMono-Bold.ttf", 22)
    text = "23:59" if n == 0 else "23 59"
    img = lettering(BOARD_W, BOARD_H, [text], colour("led"), colour("led_d"), [face])
    for k in range(5):
        dot(img, 27 + k * 7, BOARD_H - 5, colour("led") if (k + n) % 2 else colour("led_d"))
    return img

def message(lines, sizes, w=BOARD_W, h=BOARD_H, letters="led"):
    """Lines of condensed bold letters of the given sizes in the colour named letters."""
    faces = [dejavu("DejaVuSansCondensed-Bold.ttf", size) for size in sizes]
    return lettering(w, h, lines, colour(letters), colour("led_d"), faces)

def one_minute_left():
    return message(["One minute", "to midnight!"], [11, 11], h=40)

def let_it_snow():
    return message(["Let it", "snow!"], [15, 15])

def make_a_wish():
    return message(["Make a", "wish..."], [14, 14])

def happy_new_year():
    img = message(["Happy", "New Year!"], [15, 12], letters="yellow")
    # A red bulb in a yellow star at each corner.
    for x, y in ((5, 5), (76, 5), (4, 38), (77, 38)):
        for dx, dy in ((0, 0), (1, 0), (-1, 0), (0, 1), (0, -1)):
            dot(img, x + dx, y + dy,
                colour("bulb_r") if (dx, dy) == (0, 0) else colour("yellow_l"))
    return img

def icy_path():
    return message(["Careful:", "icy path!"], [12, 13], letters="led")

def good_night():
    return message(["Good", "night!"], [15, 15], w=BOARD_W + 2)
