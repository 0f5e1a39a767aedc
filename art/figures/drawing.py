"""Drawing on 8-bit pictures of palette indices, with crisp pixels."""

import math
import os

from PIL import Image, ImageDraw, ImageFont

from .palette import INK, KEY

FONT_DIR = "/usr/share/fonts/truetype/dejavu/"


def new_picture(w, h, fill=KEY):
    return Image.new("P", (w, h), fill)


def outlined(img, ink=INK):
    """Rings every drawn shape of a transparent picture with a 1-pixel ink line; returns img."""
    w, h = img.size
    px = img.load()
    ring = []
    for y in range(h):
        for x in range(w):
            if px[x, y] != KEY:
                continue
            for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                nx, ny = x + dx, y + dy
                if 0 <= nx < w and 0 <= ny < h and px[nx, ny] not in (KEY, ink):
                    ring.append((x, y))
                    break
    for x, y in ring:
        px[x, y] = ink
    return img


def ellipse(d, cx, cy, rx, ry, fill):
    d.ellipse((round(cx - rx), round(cy - ry), round(cx + rx), round(cy + ry)), fill=fill)


def stroke(d, pts, fill, width=1):
    """A line through the points."""
    d.line([(round(x), round(y)) for x, y in pts], fill=fill, width=width)


def polygon(d, pts, fill):
    d.polygon([(round(x), round(y)) for x, y in pts], fill=fill)


def dot(img, x, y, index):
    """Sets one pixel, if it lies in the picture."""
    x, y = round(x), round(y)
    if 0 <= x < img.size[0] and 0 <= y < img.size[1]:
        img.putpixel((x, y), index)


def limb_end(x, y, length, degrees):
    """The end of a limb of the given length at an angle (0 = down, positive = forward/left)."""
    a = math.radians(degrees)
    return x - math.sin(a) * length, y + math.cos(a) * length


def dejavu(name, size):
    """One of the DejaVu fonts, at a size in pixels."""
    return ImageFont.truetype(os.path.join(FONT_DIR, name), size)


def lettering(w, h, lines, index, shadow, faces):
    """Board lettering: lines of text centred in a transparent w x h picture, crisp pixels."""
    img = new_picture(w, h)
    d = ImageDraw.Draw(img)
    d.fontmode = "1"
    boxes = [d.textbbox((0, 0), text, font=face) for text, face in zip(lines, faces)]
    heights = [box[3] - box[1] for box in boxes]
    gap = 3
    y = (h - (sum(heights) + gap * (len(lines) - 1))) // 2
    for text, face, box, line_h in zip(lines, faces, boxes, heights):
        x = (w - (box[2] - box[0])) // 2 - box[0]
        if shadow is not None:
            d.text((x + 1, y - box[1] + 1), text, font=face, fill=shadow)
        d.text((x, y - box[1]), text, font=face, fill=index)
        y += line_h + gap
    return img
