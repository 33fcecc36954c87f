#!/usr/bin/env python3
"""Draws the placeholder photo data/Img/Default.bmp: a plain grey head-and-shoulders silhouette on a light grey
ground, 120 x 150 pixels (the 4 : 5 portrait of the person photos), as a 24-bit uncompressed BMP.

    python3 tools/make_default_photo.py [output]      (default: data/Img/Default.bmp beside this script)
"""
import os
import struct
import sys

WIDTH, HEIGHT = 120, 150
GROUND = (226, 226, 226)
FIGURE = (160, 160, 160)
EDGE = (200, 200, 200)


def inside(x, y):
    """True when the pixel centre (x + 0.5, y + 0.5) lies on the silhouette."""
    px, py = x + 0.5, y + 0.5
    # head: a slightly tall ellipse
    hx, hy, hrx, hry = WIDTH / 2, 58.0, 23.0, 27.0
    if ((px - hx) / hrx) ** 2 + ((py - hy) / hry) ** 2 <= 1.0:
        return True
    # neck
    if abs(px - hx) <= 10 and 80 <= py <= 100:
        return True
    # shoulders: the upper half of a wide ellipse, cut by the bottom edge
    sx, sy, srx, sry = WIDTH / 2, 150.0, 56.0, 57.0
    return py >= 90 and ((px - sx) / srx) ** 2 + ((py - sy) / sry) ** 2 <= 1.0


def colour(x, y):
    # four sub-samples per pixel soften the outline
    hits = sum(inside(x + dx, y + dy) for dx in (-0.25, 0.25) for dy in (-0.25, 0.25))
    if hits == 0:
        return GROUND
    if hits == 4:
        return FIGURE
    t = hits / 4.0
    return tuple(round(g + (f - g) * t) for g, f in zip(GROUND, FIGURE))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "data", "Img", "Default.bmp")
    row_bytes = (WIDTH * 3 + 3) & ~3
    pixels = bytearray()
    for y in range(HEIGHT - 1, -1, -1):  # bottom-up rows
        row = bytearray()
        for x in range(WIDTH):
            r, g, b = colour(x, y)
            if x == 0 or y == 0 or x == WIDTH - 1 or y == HEIGHT - 1:
                r, g, b = EDGE
            row += bytes((b, g, r))
        row += b"\0" * (row_bytes - len(row))
        pixels += row
    header = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(pixels), 0, 0, 14 + 40)
    info = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 24, 0, len(pixels), 3780, 3780, 0, 0)
    with open(out, "wb") as f:
        f.write(header + info + pixels)


if __name__ == "__main__":
    main()
