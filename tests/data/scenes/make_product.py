#!/usr/bin/env python3
"""Writes a product-like test scene: a finely tessellated glossy (2, 3) torus
knot of 100,000 triangles standing over a ground plane, a camera looking at
it and a plain sky. The build runs it into the build tree (the file is some
8 MB); with no argument it writes product.qsn here."""
import math

from scenetext import cross, ground, header, mesh, sub, unit
import sys

TUBULAR, RADIAL = 1000, 50  # 2 x TUBULAR x RADIAL triangles
KNOT_P, KNOT_Q = 2, 3
RADIUS, TUBE = 1.0, 0.3


def fmt(v):
    # Six significant digits keep the file small and are finer than the
    # tessellation by far.
    s = "%.6g" % v
    return "0" if s == "-0" else s



def add(a, b):
    return [a[i] + b[i] for i in range(3)]



def scale(a, s):
    return [x * s for x in a]




def knot_curve(u):
    qu = KNOT_Q / KNOT_P * u
    cs = math.cos(qu)
    return [RADIUS * (2 + cs) * 0.5 * math.cos(u), RADIUS * (2 + cs) * 0.5 * math.sin(u),
            RADIUS * math.sin(qu) * 0.5]


def knot():
    """A tube around the knot: rings of RADIAL + 1 vertices along the curve,
    smooth normals, triangles counter-clockwise seen from outside."""
    positions, normals, uvs, triangles = [], [], [], []
    for i in range(TUBULAR + 1):
        u = i / TUBULAR * KNOT_P * 2 * math.pi
        p1, p2 = knot_curve(u), knot_curve(u + 0.01)
        t = sub(p2, p1)
        b = unit(cross(t, add(p2, p1)))
        n = unit(cross(b, t))
        for j in range(RADIAL + 1):
            v = j / RADIAL * 2 * math.pi
            off = add(scale(n, -TUBE * math.cos(v)), scale(b, TUBE * math.sin(v)))
            positions.append(add(p1, off))
            normals.append(unit(off))
            uvs.append([i / TUBULAR, j / RADIAL])
    stride = RADIAL + 1
    for i in range(1, TUBULAR + 1):
        for j in range(1, RADIAL + 1):
            a, b = stride * (i - 1) + (j - 1), stride * i + (j - 1)
            c, d = stride * i + j, stride * (i - 1) + j
            triangles += [[a, b, d], [b, c, d]]
    return positions, normals, uvs, triangles




def matrix(values):
    return f"matrix({', '.join(fmt(v) for v in values)})"




def turn_then_move(degrees, offset):
    c, s = math.cos(math.radians(degrees)), math.sin(math.radians(degrees))
    return [c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0] + offset + [1]


def scene():
    eye, target, up = [0.0, 2.4, 6.5], [0.0, 1.5, 0.0], [0.0, 1.0, 0.0]
    out = header("product on a ground plane") + [
        "options {",
        '  "trace level" 8',
        "}",
        'shader "rtrt_surface" 1 {',
        "  base_color rgb(0.1, 0.25, 0.7)",
        "  roughness 0.25",
        "}",
        'shader "rtrt_surface" 2 {',
        "  base_color rgb(0.55, 0.55, 0.55)",
        "  roughness 0.7",
        "  specular 0.3",
        "}",
        'material "Lacquer" {',
        "  slot 0 @1",
        "  id 0",
        "}",
        'material "Ground" {',
        "  slot 0 @2",
        "  id 1",
        "}",
        'group "Product" {',
        "  id 10",
        '  attribute "model set" "Product"',
        '  object "Knot" visible {',
        "    id 11",
    ]
    mesh(out, "    ", knot(), fmt)
    out += [
        "    material_ref 0",
        f"    transform {matrix(turn_then_move(20, [0, 1.9, 0]))}",
        "  }",
        "}",
        'object "Ground" visible {',
        "  id 12",
    ]
    mesh(out, "  ", ground(8.0), fmt)
    out += [
        "  material_ref 1",
        "}",
        'camera "Camera 1" {',
        f"  position vec({', '.join(fmt(v) for v in eye)})",
        f"  direction vec({', '.join(fmt(v) for v in unit(sub(target, eye)))})",
        f"  up vec({', '.join(fmt(v) for v in up)})",
        "  fov 45.0",
        '  "id" 13',
        "  nested {",
        '    shader "rtrt_environment" 3 {',
        "      color rgb(0.6, 0.7, 0.9)",
        "      intensity 1.0",
        "    }",
        "  }",
        '  "reflection map" @3',
        "}",
    ]
    return out


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else "product.qsn"
    with open(path, "w", newline="\n") as f:
        f.write("\n".join(scene()) + "\n")


if __name__ == "__main__":
    main()
