#!/usr/bin/env python3
"""Fails when a file of src/ includes from a layer above its own.

Usage: check-layers.py [SRC_DIR]   (default: the repository's src/)
The layers, their files and the layer under each are in SRC_DIR/layers.txt.
"""
import fnmatch
import pathlib
import re
import sys

INCLUDE = re.compile(r'\s*#\s*include\s*"([^"]+)"')
SOURCES = {'.h', '.cpp', '.c', '.idl', '.rc'}


def read_table(path):
    uses, patterns = {}, []
    for line in path.read_text().splitlines():
        fields = line.split('#', 1)[0].split()
        if fields:
            layer, below, files = fields[0], fields[1], fields[2:]
            uses.setdefault(layer, set()).update(set() if below == '-' else {below})
            patterns += [(pattern, layer) for pattern in files]
    return uses, patterns


def layers_under(layer, uses):
    found, pending = set(), [layer]
    while pending:
        for lower in uses.get(pending.pop(), set()) - found:
            found.add(lower)
            pending.append(lower)
    return found


def layer_of(path, patterns):
    """The layer of the longest pattern that matches, or None."""
    matches = [(len(pattern), layer) for pattern, layer in patterns if fnmatch.fnmatchcase(path, pattern)]
    return max(matches)[1] if matches else None


def check(src):
    uses, patterns = read_table(src / 'layers.txt')
    problems, includes = [], 0
    for file in sorted(p for p in src.rglob('*') if p.suffix in SOURCES):
        path = file.relative_to(src).as_posix()
        shown = f'{src.name}/{path}'
        layer = layer_of(path, patterns)
        if layer is None:
            problems.append(f'{shown}: in no layer of layers.txt')
            continue
        allowed = layers_under(layer, uses) | {layer}
        for number, line in enumerate(file.read_text(errors='replace').splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            includes += 1
            name = match.group(1)
            # A bare name is a header of the includer's own folder.
            target = name if '/' in name else f'{file.parent.relative_to(src).as_posix()}/{name}'
            target_layer = layer_of(target, patterns)
            if target_layer is None:
                problems.append(f'{shown}:{number}: includes "{name}", which is in no layer')
            elif target_layer not in allowed:
                problems.append(f'{shown}:{number}: {layer} includes "{name}" from {target_layer}, '
                                f'a layer above it')
    return problems, includes


def main():
    src = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parents[1] / 'src'
    problems, includes = check(src)
    for problem in problems:
        print(problem)
    if problems:
        print(f'{len(problems)} include problem(s); the layers are in {src.name}/layers.txt')
        return 1
    print(f'{includes} includes, every one within its layer or below it')
    return 0


if __name__ == '__main__':
    sys.exit(main())
