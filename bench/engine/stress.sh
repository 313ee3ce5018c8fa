#!/usr/bin/env bash
# Start/stop cycles of short recordings in a row for each format, then checks
# that every file is there and decodes without an error and that no run crashed.
#
#   bench/engine/stress.sh [BUILD_DIR]    (inside scripts/session; it starts one if needed)
#
# CYCLES (50), SECONDS_PER_RECORDING (1), FORMATS ("0 1 2 3 4 5 6") and REGION
# (X,Y,W,H; default the whole screen) change the run; CI runs a short version.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:-$root/build-tests}
if [ -z "${NORVEL_SESSION:-}" ]; then exec "$root/scripts/session" -- "$0" "$@"; fi

cycles=${CYCLES:-50} seconds=${SECONDS_PER_RECORDING:-1} formats=${FORMATS:-0 1 2 3 4 5 6}
names=(mp4 avi flv gif mp3 aac flac)
region=()
[ -n "${REGION:-}" ] && region=(--region "$REGION")
out=$(mktemp -d "${TMPDIR:-/tmp}/norvel-stress.XXXXXX")
trap 'rm -rf "$out"' EXIT

"$build/bench/norvel-engine-bench" --animate & animation=$!
trap 'kill $animation 2>/dev/null; rm -rf "$out"' EXIT
sleep 1

failed=0
printf '%-5s %7s %9s %8s %8s %s\n' format cycles playable crashed seconds problems
for f in $formats; do
    ext=${names[$f]}
    start=$(date +%s%N)
    "$build/bench/norvel-engine-bench" --format "$f" --cycles "$cycles" --seconds "$seconds" \
        --out "$out/$ext" "${region[@]}" > "$out/$ext.log" 2> "$out/$ext.err"
    rc=$?
    crashed=no
    [ $rc -ge 128 ] && crashed="yes(signal $((rc - 128)))"
    [ $rc -ne 0 ] && [ $rc -lt 128 ] && crashed="exit $rc"
    playable=0 problems=""
    for ((i = 0; i < cycles; i++)); do
        file=$(printf '%s/%s_%03d.%s' "$out" "$ext" "$i" "$ext")
        [ "$cycles" = 1 ] && file="$out/$ext.$ext"
        if [ ! -s "$file" ]; then problems+=" #$i:missing"; continue; fi
        errors=$(ffmpeg -v error -i "$file" -f null - 2>&1)
        if [ $? -ne 0 ] || [ -n "$errors" ]; then problems+=" #$i:$(echo "$errors" | head -1)"; continue; fi
        playable=$((playable + 1))
    done
    stops=$(grep -c '"status":2' "$out/$ext.log")
    [ "$stops" -ne "$cycles" ] && problems+=" status-2-seen:$stops"
    elapsed=$(awk -v a="$start" -v b="$(date +%s%N)" 'BEGIN { printf "%.1f", (b - a) / 1e9 }')
    printf '%-5s %7d %9d %8s %8.1f %s\n' "$ext" "$cycles" "$playable" "$crashed" "$elapsed" "${problems:-none}"
    if [ "$playable" -ne "$cycles" ] || [ "$crashed" != no ] || [ -n "$problems" ]; then
        failed=1
        tail -5 "$out/$ext.err" >&2
    fi
done
exit $failed
