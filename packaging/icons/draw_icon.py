#!/usr/bin/env python3
"""Draws the Quarrow program icon: a window holding a tree, under a magnifying glass.

One list of shapes gives both pictures, so they cannot drift apart:
  shell/resources/quarrow.png                  32 x 32, 16 colours plus a transparent mask
  packaging/icons/io.github.quarrow.Quarrow.svg the same shapes, scalable

Run it from anywhere after changing a shape, and commit both files:
  python3 packaging/icons/draw_icon.py
Only the standard library is used; the PNG is written byte for byte the same every run.
"""

import math
import struct
import sys
import zlib
from pathlib import Path

SIZE = 32

# The sixteen colours of a 16-colour display, as the icon's palette.
PALETTE = {
    "black": (0, 0, 0), "maroon": (128, 0, 0), "green": (0, 128, 0),
    "olive": (128, 128, 0), "navy": (0, 0, 128), "purple": (128, 0, 128),
    "teal": (0, 128, 128), "silver": (192, 192, 192), "gray": (128, 128, 128),
    "red": (255, 0, 0), "lime": (0, 255, 0), "yellow": (255, 255, 0),
    "blue": (0, 0, 255), "fuchsia": (255, 0, 255), "aqua": (0, 255, 255),
    "white": (255, 255, 255),
}

# Painted in order, later shapes over earlier ones. Coordinates are in icon pixels.
SHAPES = [
    # The window: frame, title bar with its box, white client area.
    ("rect", 1, 2, 25, 22, "black"),
    ("rect", 2, 3, 23, 4, "navy"),
    ("rect", 20, 4, 3, 2, "silver"),
    ("rect", 2, 7, 23, 16, "white"),
    # The tree: a branch line with three entries, partly under the glass.
    ("rect", 5, 9, 1, 12, "gray"),
    ("rect", 6, 10, 3, 1, "gray"),
    ("rect", 9, 9, 12, 2, "navy"),
    ("rect", 6, 14, 3, 1, "gray"),
    ("rect", 9, 13, 8, 2, "navy"),
    ("rect", 6, 18, 3, 1, "gray"),
    ("rect", 9, 17, 8, 2, "navy"),
    # The magnifying glass: handle, rim in three rings, lens, a glint.
    ("bar", 25, 23, 29, 28, 3.6, "maroon"),
    ("disc", 20, 18, 8, "black"),
    ("disc", 20, 18, 7, "olive"),
    ("disc", 20, 18, 6.2, "yellow"),
    ("disc", 20, 18, 5.2, "aqua"),
    ("disc", 17.3, 14.9, 1.1, "white"),
]


def covers(shape, px, py):
    """Whether the shape paints the pixel whose centre is (px, py)."""
    kind = shape[0]
    if kind == "rect":
        _, x, y, w, h, _ = shape
        return x <= px < x + w and y <= py < y + h
    if kind == "disc":
        _, cx, cy, r, _ = shape
        return math.hypot(px - cx, py - cy) <= r
    _, x1, y1, x2, y2, width, _ = shape
    dx, dy = x2 - x1, y2 - y1
    t = max(0.0, min(1.0, ((px - x1) * dx + (py - y1) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (x1 + t * dx), py - (y1 + t * dy)) <= width / 2


def raster():
    """Palette indices, row by row; index 0 is the transparent mask."""
    names = list(PALETTE)
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            index = 0
            for shape in SHAPES:
                if covers(shape, x + 0.5, y + 0.5):
                    index = 1 + names.index(shape[-1])
            row.append(index)
        rows.append(row)
    return rows


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def png(rows):
    """An indexed PNG, 8 bits per pixel: entry 0 transparent, then the 16 colours."""
    palette = bytes([0, 0, 0]) + b"".join(bytes(rgb) for rgb in PALETTE.values())
    pixels = b"".join(b"\x00" + bytes(row) for row in rows)
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 3, 0, 0, 0))
            + chunk(b"PLTE", palette)
            + chunk(b"tRNS", b"\x00")
            + chunk(b"IDAT", zlib.compress(pixels, 9))
            + chunk(b"IEND", b""))


def number(value):
    return f"{value:g}"


def svg_element(shape):
    kind, colour = shape[0], "#%02x%02x%02x" % PALETTE[shape[-1]]
    if kind == "rect":
        x, y, w, h = map(number, shape[1:5])
        return f'<rect x="{x}" y="{y}" width="{w}" height="{h}" fill="{colour}"/>'
    if kind == "disc":
        cx, cy, r = map(number, shape[1:4])
        return f'<circle cx="{cx}" cy="{cy}" r="{r}" fill="{colour}"/>'
    x1, y1, x2, y2, width = map(number, shape[1:6])
    return (f'<line x1="{x1}" y1="{y1}" x2="{x2}" y2="{y2}" stroke="{colour}" '
            f'stroke-width="{width}" stroke-linecap="round"/>')


def svg():
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             '<!-- Quarrow program icon; drawn by packaging/icons/draw_icon.py -->',
             f'<svg xmlns="http://www.w3.org/2000/svg" width="{SIZE}" height="{SIZE}" '
             f'viewBox="0 0 {SIZE} {SIZE}">']
    lines += ["  " + svg_element(shape) for shape in SHAPES]
    lines.append("</svg>")
    return "\n".join(lines) + "\n"


def main():
    root = Path(__file__).resolve().parents[2]
    png_path = root / "shell" / "resources" / "quarrow.png"
    svg_path = root / "packaging" / "icons" / "io.github.quarrow.Quarrow.svg"
    png_path.parent.mkdir(parents=True, exist_ok=True)
    png_path.write_bytes(png(raster()))
    svg_path.write_text(svg(), encoding="utf-8")
    print(f"wrote {png_path} and {svg_path}", file=sys.stderr)


if __name__ == "__main__":
    main()
