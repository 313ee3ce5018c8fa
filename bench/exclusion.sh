#!/usr/bin/env bash
# Cost of keeping our own windows out of a capture: CPU per frame of a 30 fps
# whole-screen XShm grab, plain and with the excluded windows rebuilt, for this
# process and the X server together, on a screen with seven windows. Three
# rounds each; prints each round, then the medians and their ratio.
#
#   bench/exclusion.sh [BUILD_DIR] [FRAMES]      (prefix taskset -c 0,1 for 2 CPUs)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
frames=${2:-300}
exe="$build/bench/bench_exclusion"
[ -x "$exe" ] || { echo "no $exe: build it first (cmake --build $build --target bench_exclusion)" >&2; exit 2; }

if [ -z "${NORVEL_SESSION:-}" ]; then
    exec "$root/scripts/session" -- "$0" "$build" "$frames"
fi

out=$("$exe" "$frames" "$NORVEL_XSERVER_PID")
echo "$out"
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
for scene in toolbar toolbar+main; do
    plain=$(echo "$out" | awk -v s="$scene" '$1 == s && $2 == "plain" {split($5, a, "="); print a[2]}' | median)
    excluded=$(echo "$out" | awk -v s="$scene" '$1 == s && $2 == "excluded" {split($5, a, "="); print a[2]}' | median)
    awk -v s="$scene" -v p="$plain" -v e="$excluded" \
        'BEGIN {printf "%s: median ms/frame plain %.3f, excluded %.3f; ratio %.3f\n", s, p, e, e / p}'
done
