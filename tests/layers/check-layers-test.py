#!/usr/bin/env python3
"""The layer check passes on the real tree, and on a copy with one planted
include it fails or passes as the table says, naming file, line and layers."""
import pathlib
import shutil
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parents[2]
CHECK = ROOT / 'scripts' / 'check-layers.py'

# (file to plant into, header it includes, the one problem line expected or
# None when the include is allowed)
CASES = [
    ('platform/Platform.h', 'files/SpecialFolders.h',
     'platform includes "files/SpecialFolders.h" from files, a layer above it'),
    # BCObject lives in runtime/ but belongs to text: its own pattern decides.
    ('runtime/Clock.cpp', 'runtime/BCObject.h', 'runtime includes "runtime/BCObject.h" from text, a layer above it'),
    ('text/UtilStr.cpp', 'runtime/XQueue.h', 'text includes "runtime/XQueue.h" from xbase, a layer above it'),
    ('files/XFile.h', 'host/EngineHost.h', 'files includes "host/EngineHost.h" from host, a layer above it'),
    ('platform/PlatformPosix.cpp', 'widgets/Widget.h', 'includes "widgets/Widget.h", which is in no layer'),
    ('plugin/TrackRecords.cpp', 'platform/Platform.h', None),
    ('runtime/XHeap.cpp', 'text/UtilStr.h', None),
]


def run_check(src):
    result = subprocess.run([sys.executable, str(CHECK), str(src)], capture_output=True, text=True)
    return result.returncode, result.stdout


def main():
    failures = []
    code, output = run_check(ROOT / 'src')
    print(output, end='')
    if code != 0:
        failures.append('the real tree fails the check')
    for planted_file, header, expected in CASES:
        with tempfile.TemporaryDirectory() as scratch:
            src = pathlib.Path(scratch) / 'src'
            shutil.copytree(ROOT / 'src', src)
            target = src / planted_file
            lines = target.read_text().splitlines() + [f'#include "{header}"']
            target.write_text('\n'.join(lines) + '\n')
            code, output = run_check(src)
        print(f'--- planted in {planted_file}: #include "{header}" -> exit {code}\n{output}', end='')
        if expected is None:
            if code != 0:
                failures.append(f'{planted_file}: an allowed include fails the check')
            continue
        want = f'src/{planted_file}:{len(lines)}: {expected}'
        problems = [line for line in output.splitlines() if line.startswith('src/')]
        if code != 1 or problems != [want]:
            failures.append(f'{planted_file}: expected exit 1 and only\n  {want}')
    for failure in failures:
        print('FAILED:', failure)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
