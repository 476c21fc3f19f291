#!/usr/bin/env bash
# Builds the benchmarks natively in Release and prints their tables, then
# measures the engine host under Wine with the do-nothing engine and prints
# its table (idle wake-ups, cost per frame, Destroy latency, first frame,
# pacing). Nothing is asserted: the figures depend on the machine's load,
# which is printed with them.
# usage: bench.sh [FILTER]   FILTER is a benchmark-name regex
#   BENCH_BASELINE=REV bench.sh   also measures the host as it was at git
#                                 revision REV (with REV's own measuring
#                                 program), for a before/after table
#   BENCH_SKIP_NATIVE=1           only the Wine part
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh

if [[ -z "${BENCH_SKIP_NATIVE:-}" ]]; then
  cmake --preset bench >/dev/null
  cmake --build --preset bench >/dev/null
  for bench in build/bench/bin/bench_*; do
    echo "=== $(basename "$bench")"
    "$bench" --benchmark_filter="${1:-.}"
  done
fi

# Builds the measuring program in the tree at $1 and runs it.
measure_host() {
  local tree=$1
  (cd "$tree" && cmake --preset win64 >/dev/null && cmake --build --preset win64 --target host-measure >/dev/null)
  echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
  xvfb-run -a wine "$tree/build/win64/bin/host-measure.exe" 2>&1 | grep -v '^X connection'
}

# Both trees are measured in this tree's prefix.
./scripts/wine-prefix.sh build/win64 >/dev/null
eval "$(cmake -P cmake/BCWine.cmake -- env build/win64/wineprefix)"
if [[ -n "${BENCH_BASELINE:-}" ]]; then
  # The old tree's own measuring program measures it: the program is built
  # from the layers and owners of its tree, so ours would not build there.
  baseline=$(mktemp -d "$PWD/build/baseline.XXXX")
  trap 'git worktree remove --force "$baseline" >/dev/null 2>&1 || true' EXIT
  git worktree add --detach "$baseline" "$BENCH_BASELINE" >/dev/null
  if [[ ! -d "$baseline/tools/host-measure" ]]; then
    echo "bench.sh: $BENCH_BASELINE has no tools/host-measure to measure it with" >&2
    exit 1
  fi
  echo "=== host under Wine, at $BENCH_BASELINE"
  measure_host "$baseline"
fi
echo "=== host under Wine"
measure_host "$PWD"
wineserver -k 2>/dev/null || true
