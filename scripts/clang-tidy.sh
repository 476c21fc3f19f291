#!/usr/bin/env bash
# Runs clang-tidy (checks in .clang-tidy) over every translation unit of ours
# in the native build: src/, tests/ and the fuzz targets. Any finding fails.
# Usage: scripts/clang-tidy.sh [FILE-REGEX]   (default: every file)
# CLANG_TIDY_JOBS sets the parallelism (default 2).
set -uo pipefail
cd "$(dirname "$0")/.."

root=$PWD
build=build/native
database=$build/compile_commands.json
jobs=${CLANG_TIDY_JOBS:-2}
only=${1:-.}

# The compile database is written at configure time; nothing needs building,
# since the native build generates no headers.
if [[ ! -f $database ]]; then
  cmake --preset native >/dev/null || exit 1
fi

# Third-party sources in the database (googletest) are left out.
mapfile -t files < <(sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$database" |
  grep -E "^$root/(src|tests|tools)/" | grep -E -- "$only" | sort -u)
if ((${#files[@]} == 0)); then
  echo "clang-tidy: no translation units match '$only' in $database" >&2
  exit 1
fi

# One file per clang-tidy; its output is printed whole so parallel runs do not
# interleave.
tidy_one() {
  local out
  out=$(clang-tidy -p "$2" --quiet --warnings-as-errors='*' "$1" 2>&1)
  local rc=$?
  if ((rc != 0)); then
    printf '%s\n' "$out" | grep -v '^[0-9]* warnings\{0,1\} generated\.$'
    echo "clang-tidy: findings in ${1#"$3"/}"
    return 1
  fi
}
export -f tidy_one

echo "clang-tidy: ${#files[@]} files, $jobs at a time"
printf '%s\0' "${files[@]}" | xargs -0 -P "$jobs" -I{} bash -c 'tidy_one "$@"' _ {} "$build" "$root"
status=$?

if ((status == 0)); then
  echo "clang-tidy: no findings (${SECONDS} s)"
else
  echo "clang-tidy: FAILED (${SECONDS} s)"
fi
exit $((status != 0))
