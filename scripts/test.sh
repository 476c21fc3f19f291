#!/usr/bin/env bash
# Builds every target and runs every test: native under ASan/UBSan, Windows
# x64 and x86 under Wine (with a virtual display for the windowed tests).
#
# The three trees build one after the other, each on both cores, while the
# two Wine prefixes are made beside them. Then the trees' tests run side by
# side: the Windows tests spend most of their time waiting for Wine, the
# emulator and their own timers, and each tree's tests have their own prefixes
# and display. Each tree's output goes to build/<tree>/ctest.log and is
# printed whole when the tree is done; scripts/test-times.sh prints the times.
set -uo pipefail
cd "$(dirname "$0")/.."

mkdir -p build
: >build/stage-times.txt
# timed NAME COMMAND...: runs the command and adds its time to build/stage-times.txt.
timed() {
  local name=$1 started=$SECONDS rc
  shift
  "$@"
  rc=$?
  printf '%s\t%d\n' "$name" "$((SECONDS - started))" >>build/stage-times.txt
  return "$rc"
}

timed setup ./scripts/setup.sh || exit 1

status=0
summaries=()

# The x86 tree's both-bitness test uses the x64 tree's programs; the x64 tree's
# packages and packaging test hold the x86 tree's modules and player: the x86
# tree builds first.
configure_arguments() {
  case $1 in
    win32) echo "-DBC_X64_BUILD_DIR=$PWD/build/win64" ;;
    win64) echo "-DBC_X86_MODULE_DIR=$PWD/build/win32/bin" ;;
  esac
}

build_tree() {
  local preset=$1
  echo "=== $preset: configure and build"
  # shellcheck disable=SC2046 # one word or none
  timed "$preset: configure" cmake --preset "$preset" $(configure_arguments "$preset") >/dev/null &&
    timed "$preset: build" cmake --build --preset "$preset"
}

# test_tree PRESET [LAUNCHER...]: the tree's tests, quietly into its log.
test_tree() {
  local preset=$1
  shift
  timed "$preset: tests" "$@" ctest --preset "$preset" >"build/$preset/ctest.log" 2>&1
}

# The prefixes take most of a minute of waiting each: made while the trees build.
make_prefixes() {
  local preset
  for preset in win64 win32; do
    timed "$preset: wine prefix" ./scripts/wine-prefix.sh "build/$preset" >"build/$preset-prefix.log" 2>&1 || return 1
  done
}
mkdir -p build/win64 build/win32
make_prefixes &
prefixes=$!

built=()
for preset in native win32 win64; do
  if build_tree "$preset"; then
    built+=("$preset")
  else
    status=1
    summaries+=("$preset: the build failed; its tests did not run")
  fi
done
if ! wait "$prefixes"; then
  cat build/win64-prefix.log build/win32-prefix.log
  echo "=== the Wine prefixes could not be made"
  exit 1
fi

echo "=== tests of ${built[*]}, side by side"
declare -A testers
# Each Windows tree has a display of its own; two xvfb-run -a started together could pick one number.
declare -A display=([win64]=110 [win32]=130)
for preset in "${built[@]}"; do
  case $preset in
    native)
      {
        test_tree native
        rc=$?
        timed "native: clang-tidy" ./scripts/clang-tidy.sh >build/native/clang-tidy.log 2>&1 || rc=1
        exit "$rc"
      } &
      ;;
    *)
      {
        export WINEPREFIX=$PWD/build/$preset/wineprefix
        # Debian's wineserver ends with the last program, and the next one starts it and Wine's
        # services anew, seconds each time: the server is kept while the tree's tests run. The
        # services start detached, on the tree's display: started by the first test they would
        # hold its output pipe, and CTest would wait for them a minute.
        wineserver -w
        test_tree "$preset" xvfb-run -a -n "${display[$preset]}" \
          sh -c 'cmake -P cmake/BCWine.cmake -- keep "$WINEPREFIX" && exec "$@"' sh
        rc=$?
        wineserver -k 2>/dev/null
        exit "$rc"
      } &
      ;;
  esac
  testers[$preset]=$!
done

for preset in "${built[@]}"; do
  wait "${testers[$preset]}" || status=1
  echo "=== $preset: tests"
  cat "build/$preset/ctest.log"
  summaries+=("$preset: $(grep -E 'tests passed|tests failed' "build/$preset/ctest.log" | tail -n 1)")
  if [[ $preset == native ]]; then
    echo "=== native: clang-tidy"
    cat build/native/clang-tidy.log
    summaries+=("$(tail -n 1 build/native/clang-tidy.log)")
  fi
done

echo "=== times (s)"
./scripts/test-times.sh | sed -n '/== stages/,/sum of stages/p'
echo "=== summary"
printf '%s\n' "${summaries[@]}"
echo "total: $SECONDS s"
exit "$status"
