#!/usr/bin/env bash
# Time from the stop to the file complete for an MP4: written in fragments and
# made an ordinary MP4 in place at the stop (what the program does),
# against the engine writing a plain MP4 itself (no copy). Same run, same moving
# screen, 1920x1080 at 30 fps, H.264 4096 kbit/s + AAC. Also the size of each file
# and the time `ffmpeg -c copy` (the tool a user would use to remux) takes on it.
#
#   bench/recovery/stoptime.sh [BUILD_DIR] [SECONDS...]     default: 10 600
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:-$root/build-tests}
if [ -z "${NORVEL_SESSION:-}" ]; then exec "$root/scripts/session" -- "$0" "$@"; fi
shift || true
lengths=("$@"); [ ${#lengths[@]} -eq 0 ] && lengths=(10 600)

out=$(mktemp -d "${TMPDIR:-/tmp}/norvel-stoptime.XXXXXX")
"$build/bench/norvel-engine-bench" --animate & animation=$!
trap 'kill $animation 2>/dev/null; rm -rf "$out"' EXIT
sleep 1
json() { grep -o "\"$1\":[^,}]*" | head -1 | cut -d: -f2; }

printf '%-8s %-22s %10s %10s %9s %14s\n' seconds kind stop_s MB file_s "ffmpeg_copy_s"
for seconds in "${lengths[@]}"; do
    for kind in fragmented+finish plain; do
        flag=(); [ "$kind" = plain ] && flag=(--plain-mp4)
        base="$out/rec_${seconds}_${kind%%+*}"
        line=$("$build/bench/norvel-engine-bench" --format 0 --seconds "$seconds" --out "$base" "${flag[@]}" 2>/dev/null | grep "\"cycle\"")
        file="$base.mp4"
        t0=$(date +%s%N)
        ffmpeg -nostdin -v error -y -i "$file" -c copy "$out/copy.mp4"
        copy=$(awk -v a="$t0" -v b="$(date +%s%N)" 'BEGIN {printf "%.2f", (b - a) / 1e9}')
        printf '%-8s %-22s %10s %10s %9s %14s\n' "$seconds" "$kind" "$(echo "$line" | json stopSeconds)" \
            "$(( $(stat -c %s "$file") / 1048576 ))" \
            "$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$file" | cut -c1-6)" "$copy"
        rm -f "$file" "$out/copy.mp4"
    done
done
