#!/usr/bin/env python3
"""Gives a package built by wixl a package code derived from its content.

wixl writes a random package code (the summary's revision number) and takes none from the source.
Windows Installer tells packages apart by that code, so it must change whenever the content does,
and it must not change otherwise, or two builds of one commit differ. The code becomes a name-based
UUID (SHA-1, in the upgrade code's namespace) of the SHA-256 of the package with its code zeroed.

usage: msi-package-code.py PACKAGE UPGRADE_CODE
"""
import hashlib
import os
import re
import subprocess
import sys
import uuid

PLACEHOLDER = b"{00000000-0000-0000-0000-000000000000}"


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip().splitlines()[-1])
    package, upgrade_code = sys.argv[1], uuid.UUID(sys.argv[2])
    summary = subprocess.run(["msiinfo", "suminfo", package], check=True, capture_output=True, text=True).stdout
    found = re.search(r"^Revision number \(UUID\): (\{[0-9A-F-]{36}\})\s*$", summary, re.MULTILINE)
    if not found:
        sys.exit(f"{package}: no package code in its summary")
    with open(package, "rb") as file:
        data = file.read()
    random_code = found.group(1).encode("ascii")
    if data.count(random_code) != 1 or PLACEHOLDER in data:
        sys.exit(f"{package}: the package code {found.group(1)} is not stored exactly once")
    neutral = data.replace(random_code, PLACEHOLDER)
    code = uuid.uuid5(upgrade_code, hashlib.sha256(neutral).hexdigest())
    result = neutral.replace(PLACEHOLDER, ("{%s}" % str(code).upper()).encode("ascii"))
    with open(package + ".coded", "wb") as file:
        file.write(result)
    os.replace(package + ".coded", package)


if __name__ == "__main__":
    main()
