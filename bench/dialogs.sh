#!/usr/bin/env bash
# The settings window: median time from the menu entry "Settings" to the window
# on screen, and from Save to the main window showing the saved options, beside
# what Qt itself needs in the same run (an empty window of the same size shown;
# the eight keys written and synced). Runs inside a private desktop session with
# a private home.
#
#   bench/dialogs.sh [BUILD_DIR] [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-tests}
runs=${2:-10}
cmake --build "$build" --target bench_dialogs -j6 >/dev/null
exe="$build/bench/bench_dialogs"

if [ -z "${NORVEL_SESSION:-}" ]; then
    exec "$root/scripts/session" -- "$0" "$build" "$runs"
fi

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home"/{home,config,data,tmp}
HOME=$home/home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data TMPDIR=$home/tmp \
    "$exe" "$runs" 2>/dev/null
