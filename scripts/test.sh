#!/usr/bin/env bash
# Builds every target and runs every test: native under ASan/UBSan, Windows
# x64 and x86 under Wine (with a virtual display for the windowed tests).
#
# The x86 tree's tests are the longest (every 32-bit program runs under an
# emulator), so that tree builds first and its tests start at once, while the
# x64 tree and then the native tree build beside them, each on both cores.
# Each tree's tests start as soon as it is built; clang-tidy, which needs no
# build, takes what the rest leaves of the processors. The two x86 tests that
# use the x64 tree's programs (label other_tree) start once that tree is built.
# Each tree's output goes to build/<tree>/ctest.log and is printed whole at the
# end; scripts/test-times.sh prints the times.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1

mkdir -p build build/win64 build/win32
: >build/stage-times.txt
source scripts/timed.sh

timed setup ./scripts/setup.sh || exit 1

# A full disk fails a run in ways that name no disk (a compiler's "Error 1", a prefix that
# cannot be made, a test's empty capture): said first, and again in the summary.
needed_gb=5
free_gb=$(($(df -Pk build | awk 'NR == 2 { print $4 }') / 1024 / 1024))
disk_warning=
if ((free_gb < needed_gb)); then
  disk_warning="disk: only $free_gb GB free under build/; a whole run takes about $needed_gb GB"
  echo "=== $disk_warning"
fi

status=0
summaries=()
declare -A failed_stage=()

# The x86 tree's both-bitness and check tests use the x64 tree's programs; the
# x64 tree's packages and packaging test hold the x86 tree's modules and player.
configure_arguments() {
  case $1 in
    win32) echo "-DBC_X64_BUILD_DIR=$PWD/build/win64" ;;
    win64) echo "-DBC_X86_MODULE_DIR=$PWD/build/win32/bin" ;;
  esac
}
for preset in win32 win64 native; do
  # shellcheck disable=SC2046 # one word or none
  timed "$preset: configure" cmake --preset "$preset" $(configure_arguments "$preset") >/dev/null ||
    failed_stage[$preset]=configure
done

# The prefixes take most of a minute of waiting each: made while the x86 tree builds.
declare -A prefix_job=()
for preset in win32 win64; do
  timed "$preset: wine prefix" ./scripts/wine-prefix.sh "build/$preset" >"build/$preset-prefix.log" 2>&1 &
  prefix_job[$preset]=$!
done

build_tree() {
  local preset=$1
  [[ -z ${failed_stage[$preset]:-} ]] || return 1
  echo "=== $preset: build"
  timed "$preset: build" cmake --build --preset "$preset" || {
    failed_stage[$preset]=build
    return 1
  }
}

# The x86 tree's tests that use the x64 tree wait for its build: "ok" or "failed" in this file.
x64_built=build/win64/built
rm -f "$x64_built"

declare -A tester=()
# Each Windows tree has a display of its own; two xvfb-run -a started together could pick one number.
declare -A display=([win64]=110 [win32]=130)
start_wine_tests() {
  local preset=$1
  : >"build/$preset/ctest.log"
  if ! wait "${prefix_job[$preset]}"; then
    cat "build/$preset-prefix.log" >>"build/$preset/ctest.log"
    echo "=== the Wine prefix could not be made" >>"build/$preset/ctest.log"
    status=1
    summaries+=("$preset: the Wine prefix could not be made; its tests did not run")
    return
  fi
  local status_file=
  [[ $preset == win32 ]] && status_file=$x64_built
  ./scripts/wine-tests.sh "$preset" "${display[$preset]}" $status_file &
  tester[$preset]=$!
}

built=()
if build_tree win32; then
  built+=(win32)
  start_wine_tests win32
fi

if [[ -z ${failed_stage[native]:-} ]]; then
  timed "native: clang-tidy" nice -n 10 ./scripts/clang-tidy.sh >build/native/clang-tidy.log 2>&1 &
  tidy=$!
fi

if build_tree win64; then
  echo ok >"$x64_built"
  built+=(win64)
  start_wine_tests win64
else
  echo failed >"$x64_built"
fi

if build_tree native; then
  built+=(native)
  timed "native: tests" ctest --preset native >build/native/ctest.log 2>&1 &
  tester[native]=$!
fi

for preset in native win32 win64; do
  if [[ -n ${failed_stage[$preset]:-} ]]; then
    status=1
    summaries+=("$preset: the ${failed_stage[$preset]} failed; its tests did not run")
  fi
done

echo "=== tests of ${built[*]} running"
for preset in native win32 win64; do
  [[ -n ${tester[$preset]:-} ]] || continue
  wait "${tester[$preset]}" || status=1
  echo "=== $preset: tests"
  cat "build/$preset/ctest.log"
  summaries+=("$preset: $(grep -E 'tests passed|tests failed|did not run|could not be made' "build/$preset/ctest.log" |
    paste -sd ';' -)")
done
if [[ -n ${tidy:-} ]]; then
  wait "$tidy" || status=1
  echo "=== native: clang-tidy"
  cat build/native/clang-tidy.log
  summaries+=("$(tail -n 1 build/native/clang-tidy.log)")
fi

echo "=== times (s)"
./scripts/test-times.sh | sed -n '/== stages/,/sum of stages/p'
echo "=== summary"
[[ -z $disk_warning ]] || summaries+=("$disk_warning")
printf '%s\n' "${summaries[@]}"
echo "total: $SECONDS s"
exit "$status"
