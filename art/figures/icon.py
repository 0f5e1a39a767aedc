"""The program's icon: the fox of the show looking up from the snow at the moon, on a tile of the
evening sky, transparent round the tile's corners.

Every size is drawn on a grid of the show's own pixels and enlarged by a whole factor, so each of
its pixels stays square and sharp, the small sizes most of all.
"""

from typing import NamedTuple

from PIL import Image, ImageDraw

from .drawing import dot, ellipse, new_picture, outlined
from .fox import draw_fox_head
from .palette import KEY, SKY_BANDS, colour, with_show_palette

# The sizes of the desktop's hicolor icon theme.
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
# The grid each size is drawn on; the size is a whole multiple of it.
GRID_OF_SIZE = {16: 16, 22: 22, 24: 24, 32: 32, 48: 24, 64: 32, 128: 32, 256: 32}


# How each grid is laid out: the head's left column, the first row of snow, and the moon's centre
# and radius. Below 22 pixels the show's head (19 x 20 with its ink ring) does not fit: the
# smallest grid has a head of its own, drawn pixel by pixel after it.
class Layout(NamedTuple):
    head_x: int
    ground: int
    moon: tuple


LAYOUTS = {
    16: Layout(head_x=1, ground=13, moon=(12, 4, 1.5)),
    22: Layout(head_x=1, ground=20, moon=(16, 5, 2.5)),
    24: Layout(head_x=2, ground=21, moon=(18, 6, 3)),
    32: Layout(head_x=3, ground=27, moon=(24, 8, 4.5)),
}
# Stars as fractions of the grid, drawn where they and the pixels beside them are open sky.
STARS = ((0.1, 0.1), (0.45, 0.06), (0.62, 0.36), (0.9, 0.52), (0.84, 0.08), (0.3, 0.04))

# The show's head at 12 x 11 pixels, facing right: ink, dark fur, fur, cream; "." is transparent.
SMALL_FOX_HEAD = (
    "..k...k.....",
    ".kfk.kdk....",
    ".kffkddk....",
    "kfffdddk....",
    "kffffffk....",
    "kffffkffk...",
    "kffffkfffkk.",
    "kfffffffffkk",
    ".kffffccccfk",
    "..kfcccccck.",
    "...kkkkkk...",
)
SMALL_HEAD_COLOURS = {"k": "ink", "d": "fox_d", "f": "fox", "c": "cream"}


def show_fox_head():
    """The fox's head as the show draws it, with its ink ring, turned to face right."""
    img = new_picture(24, 24)
    draw_fox_head(ImageDraw.Draw(img), img, 15, 13)
    outlined(img)
    return img.crop(img.getbbox()).transpose(Image.FLIP_LEFT_RIGHT)


def small_fox_head():
    rows = SMALL_FOX_HEAD
    img = new_picture(len(rows[0]), len(rows))
    for y, row in enumerate(rows):
        for x, key in enumerate(row):
            if key != ".":
                img.putpixel((x, y), colour(SMALL_HEAD_COLOURS[key]))
    return img


def outside_tile(grid):
    """A mask of what lies outside the tile's rounded square."""
    mask = Image.new("L", (grid, grid), 255)
    ImageDraw.Draw(mask).rounded_rectangle((0, 0, grid - 1, grid - 1), max(2, grid // 7), fill=0)
    return mask


def icon_picture(grid):
    """The icon on a grid x grid picture of palette indices, KEY where it is transparent."""
    layout = LAYOUTS[grid]
    img = new_picture(grid, grid)
    d = ImageDraw.Draw(img)
    ground = layout.ground
    for y in range(ground):
        d.rectangle((0, y, grid - 1, y), fill=colour(f"sky{y * SKY_BANDS // ground}"))
    moon_x, moon_y, moon_r = layout.moon
    ellipse(d, moon_x, moon_y, moon_r, moon_r, colour("moon"))
    if moon_r >= 3:
        dot(img, moon_x + 1, moon_y - 1, colour("moon_d"))
    sky = {colour(f"sky{n}") for n in range(SKY_BANDS)}
    for fx, fy in STARS:
        x, y = round(fx * (grid - 1)), round(fy * (grid - 1))
        around = [(x + dx, y + dy) for dx, dy in ((0, 0), (1, 0), (-1, 0), (0, 1), (0, -1))]
        if all(0 <= ax < grid and 0 <= ay < grid and img.getpixel((ax, ay)) in sky
               for ax, ay in around):
            img.putpixel((x, y), colour("yellow_l"))
    head = small_fox_head() if grid < 22 else show_fox_head()
    head_mask = head.point(lambda index: 0 if index == KEY else 255, "L")
    # The head's ink ring under the chin sinks into the snow.
    img.paste(head, (layout.head_x, ground + 1 - head.size[1]), head_mask)
    d.rectangle((0, ground, grid - 1, grid - 1), fill=colour("snow4"))
    d.rectangle((0, ground, grid - 1, ground), fill=colour("snow5"))
    if grid - ground > 3:
        d.rectangle((0, ground + 3, grid - 1, grid - 1), fill=colour("snow3"))
    img.paste(KEY, (0, 0, grid, grid), outside_tile(grid))
    return img


def icon(size):
    """The icon at size x size as an RGBA picture."""
    picture = icon_picture(GRID_OF_SIZE[size])
    rgba = with_show_palette(picture, at_night=False).convert("RGBA")
    rgba.putalpha(picture.point(lambda index: 0 if index == KEY else 255, "L"))
    return rgba.resize((size, size), Image.NEAREST)
