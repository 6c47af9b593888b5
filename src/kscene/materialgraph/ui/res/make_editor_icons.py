#!/usr/bin/env python3
"""Writes the graph editor's tool pictures, 16 x 16, each as a set of
inactive, active and hover states: list and thumbnail view toggles, icon
zoom out and in, and the node editor's back arrow. Shapes are unions of
rectangles and of thick line segments, anti-aliased by 4 x 4
supersampling. Standard library only; run it here."""
import math

import iconpng

STATES = {
    "inactive": (0x7D, 0x85, 0x90),
    "active": (0x2F, 0x7F, 0xD8),
    "hover": (0x5A, 0xA0, 0xEE),
}

# Rectangles (x0, y0, x1, y1) and segments ((xa, ya), (xb, yb), width).
SHAPES = {
    "list_toggle_icon": ([(2, 3, 14, 5), (2, 7, 14, 9), (2, 11, 14, 13)], []),
    "thumbnail_toggle_icon": ([(2, 2, 7, 7), (9, 2, 14, 7), (2, 9, 7, 14), (9, 9, 14, 14)], []),
    "animation_zoom_out_icon": ([(3, 7, 13, 9)], []),
    "animation_zoom_in_icon": ([(3, 7, 13, 9), (7, 3, 9, 13)], []),
    "back_icon": ([], [((4, 8), (12, 8), 2.0), ((4, 8), (8, 4), 2.0), ((4, 8), (8, 12), 2.0)]),
}


def near_segment(px, py, a, b, width):
    ax, ay = a
    bx, by = b
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy)) <= width / 2


def coverage(x, y, rects, segments):
    inside = 0
    for sy in range(4):
        for sx in range(4):
            px, py = x + (sx + 0.5) / 4, y + (sy + 0.5) / 4
            if any(r[0] <= px < r[2] and r[1] <= py < r[3] for r in rects) or any(
                near_segment(px, py, a, b, w) for a, b, w in segments
            ):
                inside += 1
    return inside / 16


def png(colour, rects, segments, size=16):
    return iconpng.png(colour, lambda x, y: coverage(x, y, rects, segments), size)


if __name__ == "__main__":
    for name, (rects, segments) in SHAPES.items():
        for state, colour in STATES.items():
            with open(f"{name}_{state}.png", "wb") as f:
                f.write(png(colour, rects, segments))
