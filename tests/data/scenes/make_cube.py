#!/usr/bin/env python3
"""Writes cube.qsn: a unit cube standing on a ground plane, a camera looking
at it and a plain sky-blue environment; and cube_part.qsn, the same scene
with the cube a part of its model set (an instance of a hidden mesh), as a
product's parts are. Run it from this folder."""
from scenetext import ground, header, mesh, sub, unit

def fmt(v):
    s = repr(float(v))
    return s[:-2] if s.endswith(".0") else s


# Faces of the cube: outward normal, then two edge directions (u, v) so that
# u x v points along the normal (counter-clockwise seen from outside).
FACES = [
    ((1, 0, 0), (0, 0, -1), (0, 1, 0)),
    ((-1, 0, 0), (0, 0, 1), (0, 1, 0)),
    ((0, 1, 0), (1, 0, 0), (0, 0, -1)),
    ((0, -1, 0), (1, 0, 0), (0, 0, 1)),
    ((0, 0, 1), (1, 0, 0), (0, 1, 0)),
    ((0, 0, -1), (-1, 0, 0), (0, 1, 0)),
]

def cube():
    positions, normals, uvs, triangles = [], [], [], []
    for n, u, v in FACES:
        base = len(positions)
        for su, sv in ((-1, -1), (1, -1), (1, 1), (-1, 1)):
            positions.append([0.5 * (n[i] + su * u[i] + sv * v[i]) for i in range(3)])
            normals.append(list(n))
            uvs.append([(su + 1) / 2, (sv + 1) / 2])
        triangles += [[base, base + 1, base + 2], [base, base + 2, base + 3]]
    return positions, normals, uvs, triangles






def write(name, part):
    eye, target, up = [3.0, 2.5, 4.0], [0.0, 0.5, 0.0], [0.0, 1.0, 0.0]
    direction = unit(sub(target, eye))
    lift = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0.5, 0, 1]
    out = header("cube on a ground plane", samples=16) + [
        "options {",
        '  "trace level" 8',
        "}",
        'shader "rtrt_surface" 1 {',
        "  base_color rgb(0.8, 0.15, 0.1)",
        "  roughness 0.35",
        "}",
        'shader "rtrt_surface" 2 {',
        "  base_color rgb(0.6, 0.6, 0.6)",
        "  roughness 0.9",
        "}",
        'material "Cube paint" {',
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
        "  flags 0x20000",
    ]
    if part:
        out += ['  object "Cube mesh" hidden {', "    id 14"]
        mesh(out, "    ", cube(), fmt)
        out += ["    material_ref 0", "  }", '  object "Cube" visible {', "    id 11", "    geometry 14"]
    else:
        out += ['  object "Cube" visible {', "    id 11"]
        mesh(out, "    ", cube(), fmt)
    out += [
        "    material_ref 0",
        f"    transform matrix({', '.join(fmt(v) for v in lift)})",
        "  }",
        "}",
        'object "Ground" visible {',
        "  id 12",
    ]
    mesh(out, "  ", ground(5.0), fmt)
    out += [
        "  material_ref 1",
        "}",
        'camera "Camera 1" {',
        f"  position vec({', '.join(fmt(v) for v in eye)})",
        f"  direction vec({', '.join(fmt(v) for v in direction)})",
        f"  up vec({', '.join(fmt(v) for v in up)})",
        "  fov 40.0",
        '  "id" 13',
        "  nested {",
        '    shader "rtrt_environment" 3 {',
        "      color rgb(0.55, 0.7, 0.95)",
        "      intensity 1.0",
        "    }",
        "  }",
        '  "reflection map" @3',
        "}",
    ]
    with open(name, "w", newline="\n") as f:
        f.write("\n".join(out) + "\n")

if __name__ == "__main__":
    write("cube.qsn", False)
    write("cube_part.qsn", True)
