#!/usr/bin/env bash
# Runs clang-tidy (checks in .clang-tidy) over every translation unit of ours
# in the native build: src/, tests/ and the fuzz targets. Any finding fails.
# Usage: scripts/clang-tidy.sh [FILE-REGEX]   (default: every file)
# CLANG_TIDY_JOBS sets the parallelism (default 2). A file whose check found
# nothing is not checked again until its key changes (scripts/clang-tidy-keys.py:
# the tool's version, the checks, the compile command, the preprocessed file);
# the keys live in CLANG_TIDY_CACHE (default ~/.cache/bc-clang-tidy, outside
# the checkout, shared by clean clones; "off" checks every file).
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

cache=${CLANG_TIDY_CACHE:-$HOME/.cache/bc-clang-tidy}
declare -A keys=()
if [[ $cache != off ]]; then
  mkdir -p "$cache" || exit 1
  while IFS=$'\t' read -r file key; do
    keys[$file]=$key
  done < <(printf '%s\n' "${files[@]}" | python3 scripts/clang-tidy-keys.py "$database" "$root")
fi
pending=()
for file in "${files[@]}"; do
  key=${keys[$file]:-}
  if [[ -n $key && -e $cache/$key ]]; then continue; fi
  pending+=("$file" "${key:--}")
done

# One file per clang-tidy; its output is printed whole so parallel runs do not
# interleave. A file without findings leaves its key in the cache.
# tidy_one FILE KEY ("-" for none)
tidy_one() {
  local out
  out=$(clang-tidy -p "$TIDY_BUILD" --quiet --warnings-as-errors='*' "$1" 2>&1)
  local rc=$?
  if ((rc != 0)); then
    printf '%s\n' "$out" | grep -v '^[0-9]* warnings\{0,1\} generated\.$'
    echo "clang-tidy: findings in ${1#"$TIDY_ROOT"/}"
    return 1
  fi
  if [[ $2 != - ]]; then : >"$TIDY_CACHE/$2"; fi
}
export -f tidy_one
export TIDY_BUILD=$build TIDY_ROOT=$root TIDY_CACHE=$cache

echo "clang-tidy: ${#files[@]} files, $((${#pending[@]} / 2)) not checked before in this form, $jobs at a time"
status=0
if ((${#pending[@]} > 0)); then
  printf '%s\0' "${pending[@]}" |
    xargs -0 -n 2 -P "$jobs" bash -c 'tidy_one "$@"' _
  status=$?
fi

if ((status == 0)); then
  echo "clang-tidy: no findings (${SECONDS} s)"
else
  echo "clang-tidy: FAILED (${SECONDS} s)"
fi
exit $((status != 0))
