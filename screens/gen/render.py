"""Draws the records of a .MEN screen file as a PC colour text screen would
show them, one PNG picture per record (needs the Python imaging library).

    python3 render.py FILE.MEN OUTDIR [--blink]

Blinking cells are drawn with their background colour only (bit 7 as on a
display with blinking enabled); --blink draws them underlined as well.
"""

import os
import sys

from PIL import Image, ImageDraw, ImageFont

from cp437 import glyph

PALETTE = [(0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170), (170, 0, 0), (170, 0, 170),
           (170, 85, 0), (170, 170, 170), (85, 85, 85), (85, 85, 255), (85, 255, 85),
           (85, 255, 255), (255, 85, 85), (255, 85, 255), (255, 255, 85), (255, 255, 255)]
CW, CH = 10, 19
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"


def render(record, path, mark_blink=False):
    img = Image.new("RGB", (80 * CW, 25 * CH))
    draw = ImageDraw.Draw(img)
    font = ImageFont.truetype(FONT, 16)
    for i in range(2000):
        r, c = divmod(i, 80)
        ch, at = record[2 * i], record[2 * i + 1]
        x, y = c * CW, r * CH
        draw.rectangle([x, y, x + CW - 1, y + CH - 1], fill=PALETTE[(at >> 4) & 7])
        g = " " if ch in (0, 32, 255) else glyph(ch)
        fg = PALETTE[at & 15]
        if g != " ":
            draw.text((x, y + 1), g, font=font, fill=fg)
        if mark_blink and at & 0x80:
            draw.line([x, y + CH - 2, x + CW, y + CH - 2], fill=fg)
    img.save(path)


def main():
    data = open(sys.argv[1], "rb").read()
    out = sys.argv[2]
    os.makedirs(out, exist_ok=True)
    base = os.path.splitext(os.path.basename(sys.argv[1]))[0].lower()
    for n in range(len(data) // 4070):
        render(data[4070 * n:4070 * n + 4000], os.path.join(out, f"{base}_{n + 1:02d}.png"),
               "--blink" in sys.argv)


if __name__ == "__main__":
    main()
