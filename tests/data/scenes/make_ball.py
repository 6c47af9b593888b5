#!/usr/bin/env python3
"""Writes matgraph_ball.qsn: a grey diffuse ball lit from the upper right by
a point light under a dim sky, the camera looking straight at it, so that
a change of the ball's normals shows in its shading. Run it from this
folder."""
import math

from scenetext import header, mesh

RINGS, SEGMENTS, RADIUS = 16, 32, 0.5


def fmt(v):
    s = f"{v:.4f}".rstrip("0").rstrip(".")
    return "0" if s in ("-0", "") else s


def ball():
    positions, normals, uvs, triangles = [], [], [], []
    for i in range(RINGS + 1):
        theta = math.pi * i / RINGS
        for j in range(SEGMENTS + 1):
            phi = 2 * math.pi * j / SEGMENTS
            n = [math.sin(theta) * math.sin(phi), math.cos(theta), math.sin(theta) * math.cos(phi)]
            normals.append(n)
            positions.append([RADIUS * x for x in n])
            uvs.append([j / SEGMENTS, 1 - i / RINGS])
    row = SEGMENTS + 1
    for i in range(RINGS):
        for j in range(SEGMENTS):
            a, b = i * row + j, (i + 1) * row + j
            triangles += [[a, b, b + 1], [a, b + 1, a + 1]]
    return positions, normals, uvs, triangles


def main():
    out = header("a lit ball for material-graph pictures", samples=16) + [
        "options {",
        '  "trace level" 4',
        "}",
        'shader "vyr_diffuse" 1 {',
        "  diffuse rgb(0.7, 0.7, 0.7)",
        "}",
        'shader "vyr_point_light" 2 {',
        "  intensity 12.0",
        "}",
        'material "Ball paint" {',
        "  slot 0 @1",
        "  id 0",
        "}",
        'material "Light" {',
        "  slot 0 @2",
        "  id 1",
        "}",
        'object "Ball" visible {',
        "  id 11",
    ]
    mesh(out, "  ", ball(), fmt)
    out += [
        "  material_ref 0",
        "}",
        'object "Bulb" visible {',
        "  id 12",
        "  mesh {",
        "    positions 3 (",
        "      -0.01 0 0",
        "      0.01 0 0",
        "      0 0.01 0",
        "    )",
        "    triangles 1 (",
        "      0 1 2",
        "    )",
        "  }",
        "  material_ref 1",
        "  transform matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2.5, 2, 1.5, 1)",
        "}",
        'camera "Camera 1" {',
        "  position vec(0, 0, 2.5)",
        "  direction vec(0, 0, -1)",
        "  up vec(0, 1, 0)",
        "  fov 40.0",
        '  "id" 13',
        "  nested {",
        '    shader "rtrt_environment" 3 {',
        "      color rgb(0.1, 0.1, 0.12)",
        "      intensity 1.0",
        "    }",
        "  }",
        '  "reflection map" @3',
        "}",
    ]
    with open("matgraph_ball.qsn", "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
