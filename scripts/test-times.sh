#!/usr/bin/env bash
# Prints the times of the last ./scripts/test.sh run, slowest first: each stage, then each test of
# each tree (from build/<tree>/ctest.log), then the slowest cases of the Windows test programs.
#
# usage: scripts/test-times.sh [BUILD_DIR]      (default: build)
set -euo pipefail
build=${1:-build}

if [[ -f $build/stage-times.txt ]]; then
  echo "== stages (seconds)"
  sort -t$'\t' -k2,2nr "$build/stage-times.txt" | awk -F'\t' '{ printf "%7d  %s\n", $2, $1; total += $2 }
    END { printf "%7d  (sum of stages; stages that ran side by side count each)\n", total }'
fi
for log in "$build"/*/ctest.log; do
  [[ -f $log ]] || continue
  tree=$(basename "$(dirname "$log")")
  echo "== $tree tests (seconds)"
  sed -nE 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) .* ([0-9]+\.[0-9]+) sec$/\2\t\1/p' "$log" |
    sort -t$'\t' -k1,1gr | awk -F'\t' 'NR <= 24 { printf "%7.1f  %s\n", $1, $2 } { total += $1; n++ }
      END { printf "%7.1f  (%d tests, summed)\n", total, n }'
done
# Under Wine a CTest test is a whole program: its slowest cases, from each folder's last run.
for tree in win64 win32; do
  logs=$(find "$build/$tree" -path '*/Testing/Temporary/LastTest.log' 2>/dev/null)
  [[ -n $logs ]] || continue
  echo "== $tree: slowest test cases (seconds)"
  # shellcheck disable=SC2086 # one path a line, none with spaces
  sed -nE 's/^\[ +OK \] ([^ ]+) \(([0-9]+) ms\)$/\2\t\1/p' $logs | sort -t$'\t' -k1,1nr |
    awk -F'\t' 'NR <= 12 { printf "%7.1f  %s\n", $1 / 1000, $2 }'
done
