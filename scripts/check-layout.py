#!/usr/bin/env python3
"""Checks the layout rules on the build's target map (vyr_targets.txt).

- A file includes only headers of its own target or of targets that target
  links, directly or through them: a lower subsystem never includes a higher
  one, nor one beside it that it does not use.
- The links between the project's own targets form no cycle.
- Headers of a target marked VYR_PRIVATE_TO are included only by that
  target itself and the one it names; tests, benchmarks and fuzz targets,
  which look inside a library on purpose, may include them where they link it.

Usage: check-layout.py BUILD_DIR
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
CODE = ('.h', '.hpp', '.cpp', '.cc', '.c', '.inc')


def load(build):
    targets = {}
    with open(os.path.join(build, 'vyr_targets.txt'), encoding='utf-8') as f:
        for line in f:
            line = line.rstrip('\n')
            if not line:
                continue
            name, kind, folder, links, sources, only = line.split('|')
            targets[name] = {
                'kind': kind,
                'dir': os.path.normpath(folder),
                'links': [l for l in links.split(';') if l],
                'sources': [os.path.normpath(s) for s in sources.split(';') if s.endswith(CODE)],
                'only': only,
            }
    return targets


def closure(targets, name, seen=None):
    seen = set() if seen is None else seen
    for dep in targets[name]['links']:
        if dep in targets and dep not in seen:
            seen.add(dep)
            closure(targets, dep, seen)
    return seen


def cycles(targets):
    found, state = [], {}

    def visit(name, path):
        state[name] = 1
        for dep in targets[name]['links']:
            if dep not in targets:
                continue
            if state.get(dep) == 1:
                found.append(path[path.index(dep):] + [dep] if dep in path else [name, dep])
            elif dep not in state:
                visit(dep, path + [dep])
        state[name] = 2

    for name in sorted(targets):
        if name not in state:
            visit(name, [name])
    return found


def main():
    build = sys.argv[1]
    root = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
    targets = load(build)
    roots = [os.path.join(root, d) for d in ('src', 'src/platform', 'tests')]

    # Each file belongs to the library that lists it, else to the library of
    # the deepest folder holding it. Programs export nothing: the helpers
    # their tests share belong to none.
    owner = {}
    libraries = {n: t for n, t in targets.items() if t['kind'] != 'EXECUTABLE'}
    for name, t in libraries.items():
        for s in t['sources']:
            owner.setdefault(s, name)
    folders = sorted(((t['dir'], n) for n, t in libraries.items()), key=lambda x: -len(x[0]))

    def owner_of(path):
        if path in owner:
            return owner[path]
        for folder, name in folders:
            if path.startswith(folder + os.sep):
                return name
        return None

    def resolve(including, name):
        for base in [os.path.dirname(including)] + roots:
            p = os.path.normpath(os.path.join(base, name))
            if os.path.isfile(p):
                return p
        return None

    problems = []
    for cycle in cycles(targets):
        problems.append('link cycle: ' + ' -> '.join(cycle))

    checked = set()
    for name, t in sorted(targets.items()):
        allowed = closure(targets, name) | {name}
        white_box = t['dir'].startswith(tuple(os.path.join(root, d) for d in ('tests', 'bench', 'fuzz')))
        # Headers a target uses and the sources it lists, read once each.
        todo = list(t['sources'])
        while todo:
            path = todo.pop()
            if (name, path) in checked:
                continue
            checked.add((name, path))
            if path not in t['sources'] and owner_of(path) not in (name, None):
                continue
            with open(path, encoding='utf-8', errors='replace') as f:
                text = f.read()
            for inc in INCLUDE.findall(text):
                header = resolve(path, inc)
                if not header or not header.startswith(root + os.sep):
                    continue
                other = owner_of(header)
                if other is None or other == name:
                    todo.append(header)
                    continue
                stem = os.path.splitext(header)[0]
                compiled_here = any(os.path.splitext(s)[0] == stem for s in t['sources'])
                rel = os.path.relpath(path, root)
                if other not in allowed and not compiled_here:
                    problems.append(f'{rel} ({name}) includes {inc} of {other}, which {name} does not link')
                only = targets[other]['only']
                if only and name != only and not white_box:
                    problems.append(f'{rel} ({name}) includes {inc}, private to {only}')

    for p in problems:
        print(p)
    print(f'{len(targets)} targets checked, {len(problems)} problems')
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
