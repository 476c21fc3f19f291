#!/usr/bin/env bash
# Creates the Wine prefix of a build tree once: usage wine-prefix.sh BUILD_DIR
set -euo pipefail
exec cmake -P "$(dirname "$0")/../cmake/BCWine.cmake" -- prefix "$1/wineprefix"
