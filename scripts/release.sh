#!/usr/bin/env bash
# A release of the commit checked out: a clean Release build of the packages
# and their modules into build/release/, with SHA256SUMS over them. Signed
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
(cd "$out" && sha256sum -- *.msi *.dll >SHA256SUMS)
echo "release: $(git rev-parse HEAD) (build $(git rev-list --count HEAD)) in $out/"
cat "$out/SHA256SUMS"
