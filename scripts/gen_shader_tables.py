#!/usr/bin/env python3
"""Generates the engine's shader catalogue from its table.

Reads src/platform/vyrrender/shaders/vyrshaders.table (the format is
described at its top) and writes vyrshadercatalogue_engine.cpp beside it.
With --check, writes nothing and fails when the checked-in file differs
from what the table gives.
"""
import argparse
import pathlib
import shlex
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
SHADERS = ROOT / "src/platform/vyrrender/shaders"
TABLE = SHADERS / "vyrshaders.table"
OUTPUT = SHADERS / "vyrshadercatalogue_engine.cpp"

TYPES = {
    "rgb": ("VYR_TYPE_COLOR", 3), "rgba": ("VYR_TYPE_COLOR_RGBA", 4), "float": ("VYR_TYPE_FLOAT", 1),
    "vec": ("VYR_TYPE_VECTOR", 3), "int": ("VYR_TYPE_INT", 1), "bool": ("VYR_TYPE_BOOL", 1),
    "matrix": ("VYR_TYPE_MATRIX", 0), "string": ("VYR_TYPE_STRING", 0), "shader": ("VYR_TYPE_SHADER", 0),
    "float4": ("VYR_TYPE_FLOAT4", 4), "list": ("VYR_TYPE_SHADER_LIST", 0), "input": ("VYR_TYPE_LINK", 0),
    "rgb_input": ("VYR_TYPE_COLOR_INPUT", 0), "rgba_input": ("VYR_TYPE_COLOR_RGBA_INPUT", 0),
    "float_input": ("VYR_TYPE_FLOAT_INPUT", 0), "mapping_input": ("VYR_TYPE_MAPPING_INPUT", 0),
    "float[]": ("VYR_TYPE_ARRAY | VYR_TYPE_FLOAT", 0), "int[]": ("VYR_TYPE_ARRAY | VYR_TYPE_INT", 0),
    "rgb[]": ("VYR_TYPE_ARRAY | VYR_TYPE_COLOR", 0), "rgba[]": ("VYR_TYPE_ARRAY | VYR_TYPE_COLOR_RGBA", 0),
    "string[]": ("VYR_TYPE_ARRAY | VYR_TYPE_STRING", 0),
}
OUTPUTS = {"none": "VYR_OUTPUT_NONE", "rgb": "VYR_TYPE_COLOR", "rgba": "VYR_TYPE_COLOR_RGBA",
           "float": "VYR_TYPE_FLOAT", "mapping": "VYR_OUTPUT_MAPPING"}
SYNC = ("bool", "sync", [0.0], False,
        "-internal- :Keeps the values equal to those of the other synchronised nodes of the type.")


class TableError(Exception):
    pass


def parse_parameter(line, where):
    head, sep, help_text = line.partition(" : ")
    if not sep:
        raise TableError(f"{where}: a parameter needs ' : ' before its help text")
    words = shlex.split(head)
    if len(words) < 2:
        raise TableError(f"{where}: a parameter needs a type and a name")
    kind, name = words[0], words[1]
    if kind not in TYPES:
        raise TableError(f"{where}: unknown type {kind!r}")
    if len(name.encode()) > 30:
        raise TableError(f"{where}: name {name!r} is longer than 30 bytes")
    defaults, link = [], False
    for word in words[2:]:
        if word == "link":
            link = True
        elif word.startswith("="):
            defaults = [float(v) for v in word[1:].split(",")]
        else:
            raise TableError(f"{where}: unknown word {word!r}")
    width = TYPES[kind][1]
    if len(defaults) > max(width, 1) or len(defaults) > 4:
        raise TableError(f"{where}: too many defaults for {kind}")
    return (kind, name, defaults, link, help_text.strip())


def read_table(text):
    groups, shaders, order = {}, {}, []
    current = None  # (kind, name, rows, output)
    for number, raw in enumerate(text.splitlines(), 1):
        where = f"{TABLE.name}:{number}"
        line = raw.strip()
        if not line or line.startswith("#"):
            continue
        words = line.split()
        # A parameter of type shader has a help text; the keyword has none.
        if words[0] in ("group", "shader") and " : " not in line:
            if current:
                raise TableError(f"{where}: {current[1]} has no end")
            if words[0] == "group":
                current = ("group", words[1], [], None)
            else:
                options = dict(w.split("=", 1) for w in words[2:])
                output = options.get("output", "none")
                if output not in OUTPUTS:
                    raise TableError(f"{where}: unknown output {output!r}")
                current = ("shader", words[1], [], output)
        elif words[0] == "end":
            if not current:
                raise TableError(f"{where}: end outside a shader or group")
            kind, name, rows, output = current
            target = groups if kind == "group" else shaders
            if name in groups or name in shaders:
                raise TableError(f"{where}: {name} is defined twice")
            target[name] = (rows, output)
            if kind == "shader":
                order.append(name)
            current = None
        elif words[0] == "use":
            if not current or words[1] not in groups:
                raise TableError(f"{where}: unknown group {words[1]!r}")
            current[2].extend(groups[words[1]][0])
        elif words[0] == "alias":
            if current or len(words) != 4 or words[2] != "of" or words[3] not in shaders:
                raise TableError(f"{where}: alias NAME of KNOWN_SHADER")
            if words[1] in shaders:
                raise TableError(f"{where}: {words[1]} is defined twice")
            shaders[words[1]] = shaders[words[3]]
            order.append(words[1])
        else:
            if not current:
                raise TableError(f"{where}: parameter outside a shader or group")
            current[2].append(parse_parameter(line, where))
    if current:
        raise TableError(f"{current[1]} has no end")
    for name in order:
        seen = set()
        for row in shaders[name][0]:
            if row[1] in seen:
                raise TableError(f"{name}: parameter {row[1]!r} twice")
            seen.add(row[1])
    return shaders, order


def c_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def c_number(value):
    text = repr(float(value))
    return text[:-2] if text.endswith(".0") else text


def generate(text):
    shaders, order = read_table(text)
    out = [
        "// Generated by scripts/gen_shader_tables.py from vyrshaders.table; do not edit.",
        '#include "vyrrender/shaders/vyrshadercatalogue.h"',
        "",
        '#include "vyrrender/shaders/vyrshaderinfo.h"',
        '#include "vyrrender/shaders/vyrtype.h"',
        "",
        "namespace {",
        "",
        "constexpr vyrShader_catalogue_row kRows[] = {",
    ]
    for name in order:
        for kind, key, defaults, link, help_text in shaders[name][0] + [SYNC]:
            values = ", ".join(c_number(v) for v in (defaults + [0.0] * 4)[:4])
            out.append(f"    {{{c_string(name)}, {c_string(key)}, {TYPES[kind][0]}, {1 if link else 0}, "
                       f"{c_string(help_text)}, {{{values}}}}},")
    out += ["};", "", "constexpr vyrShader_catalogue_output kOutputs[] = {"]
    for name in order:
        out.append(f"    {{{c_string(name)}, {OUTPUTS[shaders[name][1]]}}},")
    out += [
        "};",
        "",
        "vyrShader_info_fn engineInfo(const char *) { return vyr_surface_info; }",
        "",
        "} // namespace",
        "",
        "vyrShader_catalogue_part vyr_catalogue_engine()",
        "{",
        "    return vyr_catalogue_part(kRows, engineInfo, kOutputs);",
        "}",
        "",
    ]
    return "\n".join(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true", help="fail when the generated file is stale")
    args = parser.parse_args()
    try:
        text = generate(TABLE.read_text(encoding="utf-8"))
    except (TableError, ValueError) as error:
        print(f"gen_shader_tables: {error}", file=sys.stderr)
        return 2
    if args.check:
        current = OUTPUT.read_text(encoding="utf-8") if OUTPUT.exists() else ""
        if current != text:
            print(f"gen_shader_tables: {OUTPUT.name} is stale; run scripts/gen_shader_tables.py",
                  file=sys.stderr)
            return 1
        return 0
    temporary = OUTPUT.with_suffix(".cpp.tmp")
    temporary.write_text(text, encoding="utf-8")
    temporary.replace(OUTPUT)
    return 0


if __name__ == "__main__":
    sys.exit(main())
