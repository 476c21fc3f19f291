#!/usr/bin/env bash
# Runs one Windows tree's tests, as scripts/test.sh does, into build/<tree>/ctest.log.
# The tree's Wine server is kept while they run, and the tree has a display of its own.
#
# usage: scripts/wine-tests.sh PRESET DISPLAY [STATUS_FILE]
# With STATUS_FILE, the tests labelled other_tree (they use another tree's programs) start
# once the file says "ok", beside the rest; "failed" skips them as a failure.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
source scripts/timed.sh

preset=$1

# Inside the display: the tree's tests, in one group or two.
if [[ $preset == --inside ]]; then
  preset=$2 status_file=${3:-}
  log=build/$preset/ctest.log
  cmake -P cmake/BCWine.cmake -- keep "$WINEPREFIX" FOREVER || exit 1
  if [[ -z $status_file ]]; then
    timed "$preset: tests" ctest --preset "$preset" >>"$log" 2>&1
    exit
  fi
  rc=0 others=()
  # Listed first: even a listing rewrites the tree's Testing/Temporary/LastTest.log.
  mapfile -t others < <(ctest --preset "$preset" -L other_tree --show-only=json-v1 | python3 -c '
import json, sys
for test in json.load(sys.stdin)["tests"]:
    folder = [p["value"] for p in test["properties"] if p["name"] == "WORKING_DIRECTORY"]
    print(test["name"] + "\t" + folder[0])')
  # The tree's own tests, and beside them, once the other tree is built, each test that uses it,
  # from its own folder of the tree so that each run keeps its own output (Testing/Temporary).
  timed "$preset: tests of this tree" ctest --preset "$preset" -LE other_tree >>"$log" 2>&1 &
  runs=($!)
  until [[ -s $status_file ]]; do sleep 2; done
  if [[ $(cat "$status_file") == ok ]]; then
    for other in "${others[@]}"; do
      name=${other%%$'\t'*}
      timed "$preset: $name" ctest --test-dir "${other#*$'\t'}" -R "^$name\$" --output-on-failure \
        >"build/$preset/ctest-$name.log" 2>&1 &
      runs+=($!)
    done
  else
    echo "the other tree did not build: the tests labelled other_tree did not run" >>"$log"
    others=()
    rc=1
  fi
  for run in "${runs[@]}"; do wait "$run" || rc=1; done
  for other in "${others[@]}"; do
    cat "build/$preset/ctest-${other%%$'\t'*}.log" >>"$log"
  done
  exit "$rc"
fi

display=$2
export WINEPREFIX=$PWD/build/$preset/wineprefix
# Debian's wineserver ends with the last program, and the next one starts it and Wine's
# services anew, seconds each time: the server is kept until the tree's tests end. The
# services start detached, on the tree's display: started by the first test they would
# hold its output pipe, and CTest would wait for them a minute.
wineserver -w
trap 'wineserver -k 2>/dev/null' EXIT
xvfb-run -a -n "$display" "$0" --inside "$preset" "${3:-}"
