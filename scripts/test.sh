#!/usr/bin/env bash
# Builds every target and runs every test: native under ASan/UBSan, Windows
# x64 and x86 under Wine (with a virtual display for the windowed tests).
set -uo pipefail
cd "$(dirname "$0")/.."

status=0
summaries=()
# Each stage's time goes to build/stage-times.txt; scripts/test-times.sh prints them with each test's.
mkdir -p build
: >build/stage-times.txt
timed() {
  local name=$1 started=$SECONDS rc
  shift
  "$@"
  rc=$?
  printf '%s\t%d\n' "$name" "$((SECONDS - started))" >>build/stage-times.txt
  return "$rc"
}

timed setup ./scripts/setup.sh || exit 1

run_target() {
  local preset=$1
  shift
  echo "=== $preset: configure and build"
  local configure=()
  # The x86 tree's both-bitness test uses the x64 tree's programs.
  [[ $preset == win32 ]] && configure=(-DBC_X64_BUILD_DIR="$PWD/build/win64")
  # The x64 tree's packages hold the x86 tree's modules.
  [[ $preset == win64 ]] && configure=(-DBC_X86_MODULE_DIR="$PWD/build/win32/bin")
  timed "$preset: configure" cmake --preset "$preset" "${configure[@]}" >/dev/null || return 1
  timed "$preset: build" cmake --build --preset "$preset" || return 1
  echo "=== $preset: test"
  local log="build/$preset/ctest.log"
  local started=$SECONDS
  "$@" ctest --preset "$preset" 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  printf '%s\t%d\n' "$preset: tests" "$((SECONDS - started))" >>build/stage-times.txt
  summaries+=("$preset: $(grep -E 'tests passed|tests failed' "$log" | tail -n 1)")
  return "$rc"
}

run_target native || status=1

echo "=== native: clang-tidy"
tidy_log=build/native/clang-tidy.log
timed "native: clang-tidy" ./scripts/clang-tidy.sh 2>&1 | tee "$tidy_log"
((PIPESTATUS[0] == 0)) || status=1
summaries+=("$(tail -n 1 "$tidy_log")")

# Both Windows builds, each in its own WoW64 prefix: the x64 module as Media
# Center and a 64-bit player load it, the x86 module as the player that
# 64-bit Windows starts by default.
# The x64 tree's packaging test installs the x86 modules and plays them with
# the x86 player simulator: those are built first.
timed "win32: x86 modules for win64" bash -c 'cmake --preset win32 -DBC_X64_BUILD_DIR="$PWD/build/win64" >/dev/null &&
  cmake --build build/win32 -j2 --target BC_WMP LumatideCheck LumatideEngine player-sim >/dev/null' || status=1
for preset in win64 win32; do
  started=$SECONDS
  timed "$preset: wine prefix" ./scripts/wine-prefix.sh "build/$preset" || status=1
  WINEPREFIX="$PWD/build/$preset/wineprefix" run_target "$preset" xvfb-run -a || status=1
  WINEPREFIX="$PWD/build/$preset/wineprefix" wineserver -k 2>/dev/null
  summaries+=("$preset: $((SECONDS - started)) s with its build")
done

echo "=== summary"
printf '%s\n' "${summaries[@]}"
exit "$status"
