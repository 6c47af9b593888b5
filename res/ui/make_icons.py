#!/usr/bin/env python3
"""Writes the raster icons of this folder: x.png (cancel) and check.png
(done), each at 16 x 16 and at 32 x 32 as the @2x variant. Strokes are
round-capped polylines, anti-aliased by 4 x 4 supersampling. Run it from
this folder; it needs only the standard library."""
import math
import struct
import zlib

ICONS = {
    # name: (colour, polylines in a 16 x 16 box)
    "x": ((0xD6, 0x4F, 0x45), [[(4.5, 4.5), (11.5, 11.5)], [(11.5, 4.5), (4.5, 11.5)]]),
    "check": ((0x3A, 0xA6, 0x5B), [[(3.5, 8.5), (6.5, 11.5), (12.5, 4.5)]]),
}
WIDTH = 2.0  # stroke width in the 16 x 16 box


def distance(p, a, b):
    ax, ay = p[0] - a[0], p[1] - a[1]
    bx, by = b[0] - a[0], b[1] - a[1]
    t = max(0.0, min(1.0, (ax * bx + ay * by) / (bx * bx + by * by)))
    return math.hypot(ax - t * bx, ay - t * by)


def coverage(x, y, scale, lines):
    inside = 0
    for sy in range(4):
        for sx in range(4):
            p = ((x + (sx + 0.5) / 4) / scale, (y + (sy + 0.5) / 4) / scale)
            if any(distance(p, a, b) <= WIDTH / 2 for line in lines for a, b in zip(line, line[1:])):
                inside += 1
    return inside / 16


def png(size, colour, lines):
    rows = b""
    for y in range(size):
        row = bytearray([0])
        for x in range(size):
            alpha = round(255 * coverage(x, y, size / 16, lines))
            row += bytes(colour) + bytes([alpha])
        rows += bytes(row)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")


def main():
    for name, (colour, lines) in ICONS.items():
        for size, suffix in ((16, ""), (32, "@2x")):
            with open(f"{name}{suffix}.png", "wb") as f:
                f.write(png(size, colour, lines))


if __name__ == "__main__":
    main()
