#!/usr/bin/env bash
# Runs the plug-in's random call sequences and its lifecycle soak for longer
# than the test suite does, against the Windows build under Wine.
# usage: soak.sh [SECONDS]
#   sequences: fresh seeds for SECONDS (default 300), 3,000 calls each
#   lifecycle: at least 10,000 cycles, more while SECONDS last
# Every seed and any failure are in build/win64/soak.log; the last two lines
# are the summaries.
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-300}

./scripts/setup.sh >/dev/null || exit 1
cmake --preset win64 >/dev/null || exit 1
cmake --build --preset win64 --target plugin-soak >/dev/null || exit 1
./scripts/wine-prefix.sh build/win64 || exit 1

eval "$(cmake -P cmake/BCWine.cmake -- env build/win64/wineprefix)"
log=build/win64/soak.log
program=build/win64/bin/plugin-soak.exe
status=0
# Seeds from the clock: every soak explores new sequences; a failing one
# replays with: plugin-soak.exe sequences --seeds N
xvfb-run -a wine "$program" sequences --first-seed "$(date +%s)" --seconds "$seconds" >"$log" 2>&1 || status=1
xvfb-run -a wine "$program" lifecycle --cycles 10000 --seconds "$seconds" >>"$log" 2>&1 || status=1
wineserver -w
grep -E 'FAILED|HANG|CRASH' -A3 "$log" | head -n 40
grep -E '^(sequences|lifecycle):' "$log"
exit "$status"
