#!/usr/bin/env bash
# Cost of recording the screen with the engine against `ffmpeg -f x11grab` with
# libx264, in the same run and on the same moving screen: 10 s of MP4 at
# 1280x720 and 1920x1080, on 2 CPUs (taskset -c 0,1) and on all of them.
#
#   bench/engine/record-benchmark.sh [BUILD_DIR]   (starts a private session if needed)
#
# Both write H.264 (x264 veryfast, zerolatency, 4096 kbit/s, keyframe every 300
# frames, 30 fps) with AAC 192 kbit/s from PulseAudio's default source. Figures:
# CPU seconds per recorded second, peak memory, the engine's frame counters
# (rendered, lagged = render ticks that overran, skipped = frames the encoder
# fell behind on; ffmpeg's own dup/drop counts for ffmpeg), frames in the file and
# how many of them show a new picture.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:-$root/build-tests}
if [ -z "${NORVEL_SESSION:-}" ]; then exec "$root/scripts/session" -- "$0" "$@"; fi

seconds=${BENCH_SECONDS:-10}
out=$(mktemp -d "${TMPDIR:-/tmp}/norvel-bench.XXXXXX")
"$build/bench/norvel-engine-bench" --animate & animation=$!
trap 'kill $animation 2>/dev/null; rm -rf "$out"' EXIT
sleep 1

json() { grep -o "\"$1\":[^,}]*" | head -1 | cut -d: -f2; }
file_frames() { ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$1"; }
# Frames that differ from the one before: the picture moves at every frame, so
# this is how many the capture really got (a lagging recorder repeats frames).
changed_frames() { ffmpeg -v error -i "$1" -map 0:v:0 -f framemd5 - | grep -v '^#' | awk -F, '{print $6}' | uniq | wc -l; }
file_seconds() { ffprobe -v error -show_entries format=duration -of csv=p=0 "$1"; }
div() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

row() { printf '%-5s %-9s %-7s %7s %7s %8s %7s %9s %7s %7s %6s\n' "$@"; }
row cpus size tool cpu/s peakMB rendered lagged skip/dup/drop frames changed fps
for cpus in 0,1 all; do
    pin=(taskset -c "$cpus")
    [ "$cpus" = all ] && pin=()
    for size in 1280x720 1920x1080; do
        w=${size%x*} h=${size#*x}

        # The engine, through ObsWrapper as the program drives it.
        obs="$out/obs_${cpus/,/-}_$size"
        result=$("${pin[@]}" "$build/bench/norvel-engine-bench" --format 0 --seconds "$seconds" \
            --region "0,0,$w,$h" --out "$obs" 2>/dev/null | grep '^{')
        line=$(echo "$result" | grep '"cycle"') total=$(echo "$result" | grep '"total"')
        obs_len=$(file_seconds "$obs.mp4") obs_frames=$(file_frames "$obs.mp4") obs_new=$(changed_frames "$obs.mp4")
        obs_cpu=$(div "$(echo "$line" | json cpuSeconds)" "$obs_len")
        obs_mem=$(div "$(echo "$total" | json peakRssKb)" 1024)
        row "$cpus" "$size" engine "$obs_cpu" "$obs_mem" \
            "$(echo "$line" | json framesRendered)" "$(echo "$line" | json framesLagged)" \
            "$(echo "$line" | json framesSkipped)" "$obs_frames" "$obs_new" "$(div "$obs_new" "$obs_len")"

        # What a user would run instead.
        ff="$out/ffmpeg_${cpus/,/-}_$size.mp4"
        "${pin[@]}" /usr/bin/time -f '%U %S %M' -o "$out/time" ffmpeg -hide_banner -nostdin -y \
            -thread_queue_size 1024 -f x11grab -framerate 30 -video_size "$size" -i "$DISPLAY+0,0" \
            -thread_queue_size 1024 -f pulse -i default -t "$seconds" \
            -c:v libx264 -preset veryfast -tune zerolatency -b:v 4096k -g 300 -pix_fmt yuv420p \
            -c:a aac -b:a 192k "$ff" 2> "$out/ffmpeg.log"
        read -r user sys rss < "$out/time"
        ff_len=$(file_seconds "$ff") ff_frames=$(file_frames "$ff") ff_new=$(changed_frames "$ff")
        ff_cpu=$(div "$(awk -v a="$user" -v b="$sys" 'BEGIN { print a + b }')" "$ff_len")
        ff_mem=$(div "$rss" 1024)
        stats=$(tr '\r' '\n' < "$out/ffmpeg.log" | grep 'frame=' | tail -1)
        dup=$(echo "$stats" | grep -o 'dup=[0-9]*' | cut -d= -f2) drop=$(echo "$stats" | grep -o 'drop=[0-9]*' | cut -d= -f2)
        row "$cpus" "$size" ffmpeg "$ff_cpu" "$ff_mem" - - "${dup:-0}/${drop:-0}" "$ff_frames" "$ff_new" \
            "$(div "$ff_new" "$ff_len")"
        row "$cpus" "$size" ratio "$(div "$obs_cpu" "$ff_cpu")" "$(div "$obs_mem" "$ff_mem")" - - - \
            "$(div "$obs_frames" "$ff_frames")" "$(div "$obs_new" "$ff_new")" -
    done
done
