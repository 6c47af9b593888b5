#!/usr/bin/env python3
"""Writes the three link-aspect-ratio pictures of the 2D mapping editor:
two chain links, closed (active, hover) or parted (inactive), 16 x 16,
anti-aliased by 4 x 4 supersampling. Standard library only; run it here."""
import math

import iconpng

RINGS_CLOSED = [((5.5, 10.5), 3.2), ((10.5, 5.5), 3.2)]
RINGS_OPEN = [((4.5, 11.5), 3.0), ((11.5, 4.5), 3.0)]
ICONS = {
    "link_aspect_ratio_icon_active": ((0x2F, 0x7F, 0xD8), RINGS_CLOSED),
    "link_aspect_ratio_icon_hover": ((0x5A, 0xA0, 0xEE), RINGS_CLOSED),
    "link_aspect_ratio_icon_inactive": ((0x7D, 0x85, 0x90), RINGS_OPEN),
}
WIDTH = 1.6


def coverage(x, y, rings):
    inside = 0
    for sy in range(4):
        for sx in range(4):
            px, py = x + (sx + 0.5) / 4, y + (sy + 0.5) / 4
            if any(abs(math.hypot(px - c[0], py - c[1]) - r) <= WIDTH / 2 for c, r in rings):
                inside += 1
    return inside / 16


def png(colour, rings, size=16):
    return iconpng.png(colour, lambda x, y: coverage(x, y, rings), size)


if __name__ == "__main__":
    for name, (colour, rings) in ICONS.items():
        with open(f"{name}.png", "wb") as f:
            f.write(png(colour, rings))
