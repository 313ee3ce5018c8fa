#!/usr/bin/env bash
# Closes the real program through the window manager (as `wmctrl -c` does) while
# it records, in every format in turn, and every eighth time while it counts
# down; then counts the closes, the crashes (exit code, crash dumps) and the
# files that are complete and in the library.
#
#   bench/close-while-recording.sh [BUILD_DIR] [CLOSES]    (default build-tests, 30)
#
# It runs tst_closewhilerecording with NORVEL_CLOSE_COUNT (CI runs 8 closes).
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build-tests}
closes=${2:-30}
if [ -z "${NORVEL_SESSION:-}" ]; then exec "$root/scripts/session" -- "$0" "$@"; fi

log=$(mktemp "${TMPDIR:-/tmp}/norvel-closes.XXXXXX")
trap 'rm -f "$log"' EXIT
start=$(date +%s)
NORVEL_EXE="$build/norvel" NORVEL_CLOSE_COUNT=$closes "$build/tests/tst_closewhilerecording" -o "$log,txt" >/dev/null 2>&1
status=$?

rows=$(grep -c '^\(PASS\|FAIL!\) *: TestCloseWhileRecording::closes(' "$log")
passed=$(grep -c '^PASS *: TestCloseWhileRecording::closes(' "$log")
countdown=$(grep -c '^PASS *: TestCloseWhileRecording::closes(.* countdown)' "$log")
crashed=$(grep -cE 'exitCode|exitStatus|crash_' "$log")
printf 'closes %d   clean %d (%d during the countdown: no file, no entry; %d while recording: file complete and in the library)   crashes %d   %d s\n' \
    "$rows" "$passed" "$countdown" "$((passed - countdown))" "$crashed" "$(( $(date +%s) - start ))"
grep -E '^(FAIL!|   Loc|   Actual|   Expected)' "$log"
grep -E 'closed in' "$log" | sed 's/.*) //' | awk '{gsub(":","",$1); t[$1]+=$4; n[$1]++} END {for (f in t) printf "  %-5s %2d closes, %6.0f ms from the close to the exit (mean)\n", f, n[f], t[f]/n[f]}' | sort
exit "$status"
