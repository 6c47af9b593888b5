#!/usr/bin/env python3
"""Writes the soft matcap images of the OpenGL layer next to this script.

A matcap is a lit sphere seen head-on: a view-space normal (x, y) looks up
the texel at (x, y) * 0.5 + 0.5, image top = normal pointing up. These are
soft: a wide key light from the upper left, a dim fill from below, a broad
low highlight and a darkened rim, on a tinted base. Run again after editing;
the images are small and kept in the source tree.
"""
import math
import os
import struct
import zlib

SIZE = 64
KEY = (-0.45, 0.55, 0.70)   # upper left, towards the viewer
FILL = (0.3, -0.8, 0.5)      # from below

# name: base colour (0..1), highlight colour
MATCAPS = {
    "soft_blue": ((0.32, 0.48, 0.78), (0.85, 0.92, 1.0)),
    "soft_red": ((0.78, 0.26, 0.22), (1.0, 0.86, 0.82)),
    "soft_white": ((0.80, 0.80, 0.80), (1.0, 1.0, 1.0)),
}


def normalized(v):
    n = math.sqrt(sum(c * c for c in v))
    return tuple(c / n for c in v)


def shade(base, highlight, x, y):
    r2 = x * x + y * y
    if r2 > 1.0:  # outside the sphere: the rim colour, for safe filtering
        x, y, r2 = x / math.sqrt(r2), y / math.sqrt(r2), 1.0
    n = (x, y, math.sqrt(max(0.0, 1.0 - r2)))
    key = max(0.0, sum(a * b for a, b in zip(n, normalized(KEY))))
    fill = max(0.0, sum(a * b for a, b in zip(n, normalized(FILL))))
    rim = 1.0 - 0.35 * r2 * r2
    spec = key ** 12 * 0.55
    light = (0.25 + 0.65 * key + 0.12 * fill) * rim
    return tuple(min(1.0, b * light + h * spec) for b, h in zip(base, highlight))


def png(width, height, rows):
    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)
    raw = b"".join(b"\0" + bytes(row) for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)  # 8-bit RGB
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for name, (base, highlight) in MATCAPS.items():
        rows = []
        for j in range(SIZE):
            y = 1.0 - (j + 0.5) * 2.0 / SIZE  # top row: normal up
            row = []
            for i in range(SIZE):
                x = (i + 0.5) * 2.0 / SIZE - 1.0
                row.extend(int(round(c * 255.0)) for c in shade(base, highlight, x, y))
            rows.append(row)
        with open(os.path.join(here, name + ".png"), "wb") as f:
            f.write(png(SIZE, SIZE, rows))


if __name__ == "__main__":
    main()
