#!/usr/bin/env python3
"""Writes boxes.qsn: four boxes of the extents (1, 2, 3), (2, 1, 3), (2, 3, 1)
and (2, 5, 2) side by side on the ground, each with a diffuse material of
its own, for the texture mappings' fits. Run it from this folder."""
from make_cube import cube, fmt
from scenetext import header, mesh

EXTENTS = [(1, 2, 3), (2, 1, 3), (2, 3, 1), (2, 5, 2)]


def main():
    out = header("four boxes for texture fitting", samples=16)
    for i in range(len(EXTENTS)):
        out += [f'shader "vyr_diffuse" {i + 1} {{', "  diffuse rgb(0.7, 0.7, 0.7)", "}"]
        out += [f'material "Box {i}" {{', f"  slot 0 @{i + 1}", f"  id {i}", "}"]
    for i, e in enumerate(EXTENTS):
        positions, normals, uvs, triangles = cube()
        positions = [[p[k] * e[k] for k in range(3)] for p in positions]
        x = 4.0 * i
        out += [f'object "Box {i}" visible {{', f"  id {11 + i}"]
        mesh(out, "  ", (positions, normals, uvs, triangles), fmt)
        place = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, e[1] / 2, 0, 1]
        out += [f"  material_ref {i}", f"  transform matrix({', '.join(fmt(v) for v in place)})", "}"]
    out += [
        'camera "Camera 1" {',
        "  position vec(6, 4, 14)",
        "  direction vec(0, -0.2, -1)",
        "  up vec(0, 1, 0)",
        "  fov 60.0",
        '  "id" 20',
        "}",
    ]
    with open("boxes.qsn", "w", newline="\n") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
