#!/usr/bin/env bash
# A release of the commit checked out: a clean Release build of the packages
# and their modules and checks into build/release/, each module without its
# DWARF sections, which are kept in build/release/symbols/<module>.debug and
# named by the module's .gnu_debuglink; SHA256SUMS covers all of it. Signed
# when LUMATIDE_SIGN_PFX is set (see scripts/package.sh). Two full clones of
# one commit, in any folders and at any time, give the same bytes (signatures
# aside); README.md, "Verify a download", shows how to check.
#
# usage: scripts/release.sh
set -euo pipefail
cd "$(dirname "$0")/.."

if (($#)); then
  echo "usage: scripts/release.sh" >&2
  exit 2
fi

# The build number is the commit count, and the modules name their commit:
# neither is known for local changes or a shallow clone.
if [[ $(git rev-parse --is-shallow-repository) == true ]]; then
  echo "release: a shallow clone has no build number; clone in full (or git fetch --unshallow)" >&2
  exit 1
fi
if [[ -n $(git status --porcelain --untracked-files=no) ]]; then
  echo "release: the work tree has local changes; a release is built from a commit" >&2
  exit 1
fi

out=build/release
rm -rf "$out"
./scripts/package.sh --clean --modules --trees build/release- --out "$out" >/dev/null
# Each module ships without DWARF and names its own symbol file, with that file's CRC.
for module in "$out"/*.dll "$out"/*.exe; do
  name=$(basename "$module")
  if x86_64-w64-mingw32-objdump -h "$module" | grep -q ' \.debug_'; then
    echo "release: $name still has .debug_* sections" >&2
    exit 1
  fi
  links=$(x86_64-w64-mingw32-objdump --dwarf=links "$module" 2>/dev/null)
  symbols="$out/symbols/$name.debug"
  crc=$(python3 -c 'import sys, zlib; print("0x%08x" % zlib.crc32(open(sys.argv[1], "rb").read()))' "$symbols")
  if ! grep -q "Separate debug info file: $name.debug\$" <<<"$links" || ! grep -q "CRC value: $crc\$" <<<"$links"; then
    echo "release: $name does not name symbols/$name.debug with its CRC $crc" >&2
    exit 1
  fi
done
(cd "$out" && sha256sum -- *.msi *.dll *.exe symbols/*.debug >SHA256SUMS)
echo "release: $(git rev-parse HEAD) (build $(git rev-list --count HEAD)) in $out/"
cat "$out/SHA256SUMS"
