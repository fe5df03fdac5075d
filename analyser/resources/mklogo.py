#!/usr/bin/env python3
"""Draws the report logo karvex.png (128 x 128, RGBA): a lens over a tick on
a rounded tile.  The PNG is committed; run this only to redraw it.
Usage: mklogo.py [OUT]   (default: karvex.png beside this script)"""
import math
import os
import struct
import sys
import zlib

SIZE = 128
SS = 4  # samples per pixel along each axis


def dist_segment(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def in_tile(x, y):
    r, lo, hi = 22.0, 4.0, 124.0
    cx = min(max(x, lo + r), hi - r)
    cy = min(max(y, lo + r), hi - r)
    return math.hypot(x - cx, y - cy) <= r


def sample(x, y):
    """Colour (r, g, b, a) at a point of the 128-unit canvas."""
    if not in_tile(x, y):
        return (0, 0, 0, 0)
    # Tile: deep blue, a little lighter towards the top.
    k = y / SIZE
    col = (int(28 + 20 * (1 - k)), int(58 + 30 * (1 - k)), int(96 + 40 * (1 - k)))
    lx, ly, lr = 54.0, 54.0, 30.0
    d = math.hypot(x - lx, y - ly)
    if d < lr - 5:
        col = (232, 240, 248)                       # the lens
        if min(dist_segment(x, y, 40, 55, 50, 66),
               dist_segment(x, y, 50, 66, 70, 42)) < 4.2:
            col = (230, 150, 30)                    # the tick
    elif d <= lr + 1:
        col = (250, 250, 250)                       # the rim
    elif dist_segment(x, y, 76, 76, 104, 104) < 7.5:
        col = (250, 250, 250)                       # the handle
    return col + (255,)


def render():
    rows = []
    for py in range(SIZE):
        row = bytearray([0])  # filter: none
        for px in range(SIZE):
            acc = [0, 0, 0, 0]
            for sy in range(SS):
                for sx in range(SS):
                    r, g, b, a = sample(px + (sx + 0.5) / SS, py + (sy + 0.5) / SS)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            n = SS * SS
            alpha = acc[3] / n
            if acc[3]:
                row += bytes((round(acc[0] / acc[3]), round(acc[1] / acc[3]),
                              round(acc[2] / acc[3]), round(alpha)))
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return b"".join(rows)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "karvex.png")
    ihdr = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr)
           + chunk(b"IDAT", zlib.compress(render(), 9)) + chunk(b"IEND", b""))
    with open(out, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main()
