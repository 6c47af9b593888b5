"""What the fixture generators share: vector arithmetic, the ground plane
the file header and the mesh block of the scene text format."""
import math


def sub(a, b):
    return [a[i] - b[i] for i in range(3)]


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def unit(a):
    length = math.sqrt(sum(x * x for x in a))
    return [x / length for x in a]


def ground(half):
    positions = [[-half, 0, half], [half, 0, half], [half, 0, -half], [-half, 0, -half]]
    return positions, [[0, 1, 0]] * 4, [[0, 0], [1, 0], [1, 1], [0, 1]], [[0, 1, 2], [0, 2, 3]]


def header(title, samples=None):
    """The first lines of a test scene: the format tag, the title, the
    engine's options plugin and the image block."""
    lines = [
        "//---tovrin:oss:010---",
        f"// Solvane Scene File - {title} (test scene)",
        'load "vyrrtopt.so" {',
        '  "ext" 10,',
        '  "meter_scale" 1.0,',
        "}",
        "image {",
        "  width 640",
        "  height 480",
    ]
    if samples is not None:
        lines.append(f"  samples {samples}")
    return lines + ["}"]


def mesh(lines, indent, arrays, fmt):
    """Appends a mesh block; `fmt` writes one number."""
    names = ("positions", "normals", "uvs", "triangles")
    lines.append(indent + "mesh {")
    for name, values in zip(names, arrays):
        lines.append(f"{indent}  {name} {len(values)} (")
        lines += [f"{indent}    {' '.join(fmt(x) for x in v)}" for v in values]
        lines.append(indent + "  )")
    lines.append(indent + "}")
