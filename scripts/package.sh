#!/usr/bin/env bash
# Builds the Windows Installer packages into build/packages/: the plug-in
# (Lumatide-Plugin-<version>-x64.msi with both modules, for 64-bit Windows;
# Lumatide-Plugin-<version>-x86.msi with the x86 module, for 32-bit Windows)
# and the sample engine installed as the product
# (Lumatide-SampleEngine-<version>-x64.msi and -x86.msi, likewise), from a
# Release tree of their own per processor (build/package-win32 and
# build/package-win64). The x86 tree builds the x86 modules; the x64 tree
# builds its own and packs all of them.
#
# Signed when LUMATIDE_SIGN_PFX names a PKCS#12 certificate (password in
# LUMATIDE_SIGN_PASSWORD, optional LUMATIDE_SIGN_TIMESTAMP_URL; see
# scripts/sign.sh): each module is signed before it goes into its package,
# then the package. Everything is built and signed in the build trees; the
# packages reach the output folder only when all of it succeeded.
#
# usage: scripts/package.sh [--clean] [--modules] [--trees PREFIX] [--out FOLDER]
#   --clean          build the trees from scratch
#   --modules        put the packaged modules and checks (signed when signing) beside the packages,
#                    and their symbol files (<module>.debug, Release builds keep them apart) in symbols/
#   --trees PREFIX   build trees PREFIX<preset> (default build/package-)
#   --out FOLDER     where the packages go (default build/packages)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

# One Release tree per preset, in this order: the x64 tree's packages take in
# the x86 tree's modules.
presets=(win32 win64)

usage() {
  echo "usage: scripts/package.sh [--clean] [--modules] [--trees PREFIX] [--out FOLDER]" >&2
  exit 2
}

clean=0 modules=0 trees=$root/build/package- out=$root/build/packages
while (($#)); do
  case $1 in
    --clean) clean=1 ;;
    --modules) modules=1 ;;
    --trees) (($# > 1)) || usage; trees=$(realpath -m -- "$2"); shift ;;
    --out) (($# > 1)) || usage; out=$(realpath -m -- "$2"); shift ;;
    *) usage ;;
  esac
  shift
done

./scripts/setup.sh

sign_tool=
if [[ -n ${LUMATIDE_SIGN_PFX:-} ]]; then
  # A certificate that cannot sign stops the run before anything is built.
  ./scripts/sign.sh check
  sign_tool=$root/scripts/sign.sh
else
  echo "package: LUMATIDE_SIGN_PFX is not set: the modules and packages are NOT signed"
fi

# Release code with DWARF, which the build moves out of each shipped module into <module>.debug: -g
# changes no generated code, and a crash address then turns into a function and a source line.
# What is published never depends on what a compiler cache holds.
release=(-DCMAKE_BUILD_TYPE=Release "-DCMAKE_C_FLAGS_RELEASE=-O3 -DNDEBUG -g" "-DCMAKE_CXX_FLAGS_RELEASE=-O3 -DNDEBUG -g"
  -DBC_COMPILER_CACHE=OFF)

built=()
for preset in "${presets[@]}"; do
  tree=$trees$preset
  echo "package: building $preset ($tree)"
  ((clean)) && rm -rf "$tree"
  if [[ $preset == win32 ]]; then
    cmake --preset "$preset" -B "$tree" "${release[@]}" -DBC_BUILD_TESTS=OFF >/dev/null
    cmake --build "$tree" -j2 --target BC_WMP LumatideEngine LumatideCheck >/dev/null
    continue
  fi
  # Made anew on every run, so each package is packed (and signed) as this run asks.
  rm -rf "$tree/packages"
  cmake --preset "$preset" -B "$tree" "${release[@]}" -DBC_BUILD_TESTS=OFF \
    -DBC_PACKAGE_DIR="$tree/packages" -DBC_SIGN_TOOL="$sign_tool" -DBC_X86_MODULE_DIR="${trees}win32/bin" >/dev/null
  cmake --build "$tree" -j2 --target packages >/dev/null
  built+=("$tree"/packages/*.msi)
  if ((modules)); then
    # The x64 packages hold every module and check, each as it was packed (and signed).
    built+=("$tree"/packaging/*-x64.stage/*.dll "$tree"/packaging/*-x64.stage/*.exe)
  fi
done
symbols=()
if ((modules)); then
  for preset in "${presets[@]}"; do
    symbols+=("$trees$preset"/bin/*.debug)
  done
fi

# publish FILE FOLDER: the file goes in whole, a copy beside its place, then a rename.
publish() {
  local name
  name=$(basename "$1")
  cp -f "$1" "$2/.$name.part"
  mv -f "$2/.$name.part" "$2/$name"
  echo "$2/$name"
}
mkdir -p "$out"
for file in "${built[@]}"; do publish "$file" "$out"; done
if ((${#symbols[@]})); then
  mkdir -p "$out/symbols"
  for file in "${symbols[@]}"; do publish "$file" "$out/symbols"; done
fi
