#!/usr/bin/env bash
# Builds the two Windows Installer packages into build/packages/: the plug-in
# (Lumatide-Plugin-<version>-x64.msi) and the sample engine installed as the
# product (Lumatide-SampleEngine-<version>-x64.msi), from a Release tree of
# their own in build/package-win64.
#
# usage: scripts/package.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

if (($#)); then
  echo "usage: scripts/package.sh" >&2
  exit 1
fi

./scripts/setup.sh

tree=build/package-win64
out=$root/build/packages
echo "package: building the plug-in and the sample engine ($tree)"
cmake --preset win64 -B "$tree" -DCMAKE_BUILD_TYPE=Release -DBC_BUILD_TESTS=OFF -DBC_PACKAGE_DIR="$out" >/dev/null
cmake --build "$tree" -j2 --target packages >/dev/null
ls -1 "$out"/*.msi
