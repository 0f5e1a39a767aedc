#!/usr/bin/env python3
"""Saves one moment of the show as a PNG (the README's picture).

Usage: snapshot.py CARTOON SHOWDIR TICK OUT.png [SCALE]

Plays the show headless on the virtual clock in SHOWDIR (where data.qpk lies) with a GIF
recording, takes the screen as it stood at timer tick TICK of the recording and writes it,
enlarged SCALE times (default 2) with crisp pixels, to OUT.png.
"""

import os
import subprocess
import sys
import tempfile

from PIL import Image

# The BIOS timer ticks 1193182 / 65536 times a second; the GIF keeps the true timing.
TICKS_PER_SECOND = 1193182 / 65536


def main(argv):
    if len(argv) < 5:
        sys.stderr.write(__doc__)
        return 2
    cartoon, show_dir, tick, out = argv[1], argv[2], int(argv[3]), argv[4]
    scale = int(argv[5]) if len(argv) > 5 else 2
    with tempfile.TemporaryDirectory() as tmp:
        gif = os.path.join(tmp, "show.gif")
        env = dict(os.environ, CARTOON_DISPLAY="none", CARTOON_CLOCK="virtual",
                   CARTOON_KEYS=f"0:enter,{tick + 2}:enter", CARTOON_RECORD=gif)
        subprocess.run([os.path.abspath(cartoon)], cwd=show_dir, env=env, check=True,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        movie = Image.open(gif)
        elapsed = 0.0
        while True:
            elapsed += movie.info.get("duration", 0) / 1000.0
            if elapsed * TICKS_PER_SECOND > tick:
                break
            try:
                movie.seek(movie.tell() + 1)
            except EOFError:
                sys.stderr.write(f"the recording ends before tick {tick}\n")
                return 1
        frame = movie.convert("RGB")
    frame = frame.resize((frame.width * scale, frame.height * scale), Image.NEAREST)
    frame.quantize(colors=256, method=Image.Quantize.MEDIANCUT).save(out, optimize=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
