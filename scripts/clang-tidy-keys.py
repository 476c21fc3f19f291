#!/usr/bin/env python3
"""Prints "<file>\t<key>" for each translation unit named on standard input.

The key stands for everything clang-tidy's verdict on the file depends on: the
clang-tidy version, the .clang-tidy checks, the compile command (with the
checkout's own path left out, so clean clones share keys) and the file as the
preprocessor sees it, every header included. scripts/clang-tidy.sh keeps the
keys of files without findings, and checks a file again only when its key is new.

Usage: clang-tidy-keys.py <compile_commands.json> <checkout> < files
"""
import concurrent.futures
import hashlib
import json
import os
import shlex
import subprocess
import sys


def preprocess_command(entry):
    """The file's compile command, preprocessing only, without line markers."""
    arguments = entry.get("arguments") or shlex.split(entry["command"])
    kept = []
    skip = False
    for argument in arguments:
        if skip:
            skip = False
            continue
        if argument == "-o":
            skip = True
            continue
        if argument == "-c":
            continue
        kept.append(argument)
    return kept + ["-E", "-P", "-o", "-"]


def key_of(entry, common, checkout):
    command = preprocess_command(entry)
    result = subprocess.run(command, cwd=entry["directory"], capture_output=True, check=False)
    if result.returncode != 0:
        return None  # clang-tidy reports what is wrong with the file
    digest = hashlib.sha256(common)
    digest.update(" ".join(command).replace(checkout, ".").encode())
    digest.update(b"\0")
    digest.update(result.stdout)
    return digest.hexdigest()


def main():
    database_path, checkout = sys.argv[1], os.path.realpath(sys.argv[2])
    with open(database_path, encoding="utf-8") as database:
        entries = {entry["file"]: entry for entry in json.load(database)}
    version = subprocess.run(["clang-tidy", "--version"], capture_output=True, check=False).stdout
    with open(os.path.join(checkout, ".clang-tidy"), "rb") as config:
        common = version + b"\0" + config.read() + b"\0"
    files = [line.strip() for line in sys.stdin if line.strip() in entries]
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        keys = pool.map(lambda name: key_of(entries[name], common, checkout), files)
        for name, key in zip(files, keys):
            if key:
                print(f"{name}\t{key}")


if __name__ == "__main__":
    main()
