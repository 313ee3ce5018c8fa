#!/usr/bin/env bash
# Cost of recording the screen, both ways the engine can get its picture (the
# direct capture and the engine's own rendering) against `ffmpeg -f x11grab`
# with libx264, in the same run and on the same moving screen: 10 s of MP4 at
# 1280x720 and 1920x1080, on 2 CPUs (taskset -c 0,1) and on all of them; then
# the idle cost of the program itself (started, nothing recorded).
#
#   bench/engine/record-benchmark.sh [BUILD_DIR]   (starts a private session if needed)
#
# All write H.264 (x264 veryfast, zerolatency, 4096 kbit/s, keyframe every 300
# frames, 30 fps) with AAC 192 kbit/s from PulseAudio's default source.
# Columns: CPU seconds per recorded second, peak memory, lagged frames (engine:
# render ticks that overran plus frames the encoder fell behind on; direct:
# ticks a late frame was repeated for plus encoder lag; ffmpeg: its dup+drop),
# frames in the file, distinct frames (ffmpeg's mpdecimate: a repeated picture
# that x264 re-encoded slightly differently is not counted as new), and the
# ratios against ffmpeg.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:-$root/build-tests}
if [ -z "${NORVEL_SESSION:-}" ]; then exec "$root/scripts/session" -- "$0" "$@"; fi

seconds=${BENCH_SECONDS:-10}
out=$(mktemp -d "${TMPDIR:-/tmp}/norvel-bench.XXXXXX")
"$build/bench/norvel-engine-bench" --animate & animation=$!
trap 'kill $animation 2>/dev/null; rm -rf "$out"' EXIT
sleep 1

json() { grep -o "\"$1\":[^,}]*" | head -1 | cut -d: -f2 | tr -d '"'; }
file_frames() { ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$1"; }
distinct_frames() {
    ffmpeg -v error -i "$1" -map 0:v:0 -vf mpdecimate -vsync vfr -f framemd5 - | grep -vc '^#'
}
file_seconds() { ffprobe -v error -show_entries format=duration -of csv=p=0 "$1"; }
div() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

row() { printf '%-5s %-9s %-7s %7s %7s %7s %7s %9s\n' "$@"; }
row cpus size tool cpu/s peakMB lagged frames distinct
for cpus in 0,1 all; do
    pin=(taskset -c "$cpus")
    [ "$cpus" = all ] && pin=()
    for size in 1280x720 1920x1080; do
        w=${size%x*} h=${size#*x}
        declare -A cpu=() mem=() distinct=()

        # The engine, through ObsWrapper as the program drives it, both ways.
        for path in direct engine; do
            obs="$out/${path}_${cpus/,/-}_$size"
            result=$(NORVEL_CAPTURE_PATH=$path "${pin[@]}" "$build/bench/norvel-engine-bench" --format 0 \
                --seconds "$seconds" --region "0,0,$w,$h" --out "$obs" 2>/dev/null | grep '^{')
            line=$(echo "$result" | grep '"cycle"') total=$(echo "$result" | grep '"total"')
            len=$(file_seconds "$obs.mp4")
            cpu[$path]=$(div "$(echo "$line" | json cpuSeconds)" "$len")
            mem[$path]=$(div "$(echo "$total" | json peakRssKb)" 1024)
            distinct[$path]=$(distinct_frames "$obs.mp4")
            if [ "$path" = direct ]; then
                lagged=$(( $(echo "$line" | json directRepeated) + $(echo "$line" | json directSkipped) ))
            else
                lagged=$(( $(echo "$line" | json framesLagged) + $(echo "$line" | json framesSkipped) ))
            fi
            row "$cpus" "$size" "$path" "${cpu[$path]}" "${mem[$path]}" "$lagged" "$(file_frames "$obs.mp4")" \
                "${distinct[$path]}"
        done

        # What a user would run instead.
        ff="$out/ffmpeg_${cpus/,/-}_$size.mp4"
        "${pin[@]}" /usr/bin/time -f '%U %S %M' -o "$out/time" ffmpeg -hide_banner -nostdin -y \
            -thread_queue_size 1024 -f x11grab -framerate 30 -video_size "$size" -i "$DISPLAY+0,0" \
            -thread_queue_size 1024 -f pulse -i default -t "$seconds" \
            -c:v libx264 -preset veryfast -tune zerolatency -b:v 4096k -g 300 -pix_fmt yuv420p \
            -c:a aac -b:a 192k "$ff" 2> "$out/ffmpeg.log"
        read -r user sys rss < "$out/time"
        ff_len=$(file_seconds "$ff")
        ff_cpu=$(div "$(awk -v a="$user" -v b="$sys" 'BEGIN { print a + b }')" "$ff_len")
        ff_distinct=$(distinct_frames "$ff")
        stats=$(tr '\r' '\n' < "$out/ffmpeg.log" | grep 'frame=' | tail -1)
        dup=$(echo "$stats" | grep -o 'dup=[0-9]*' | cut -d= -f2) drop=$(echo "$stats" | grep -o 'drop=[0-9]*' | cut -d= -f2)
        row "$cpus" "$size" ffmpeg "$ff_cpu" "$(div "$rss" 1024)" "$(( ${dup:-0} + ${drop:-0} ))" \
            "$(file_frames "$ff")" "$ff_distinct"
        for path in direct engine; do
            row "$cpus" "$size" "$path/ff" "$(div "${cpu[$path]}" "$ff_cpu")" "$(div "${mem[$path]}" "$(div "$rss" 1024)")" \
                - - "$(div "${distinct[$path]}" "$ff_distinct")"
        done
    done
done

# The program itself while it only sits there, started as a user starts it
# (engine, scene, audio sources and meters up), in a home of its own.
echo
printf '%-5s %-28s %7s\n' cpus "idle program" cpu/s
for cpus in 0,1 all; do
    pin=(taskset -c "$cpus")
    [ "$cpus" = all ] && pin=()
    home="$out/home_${cpus/,/-}"
    mkdir -p "$home"
    HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share XDG_CACHE_HOME=$home/.cache \
        "${pin[@]}" "$build/norvel" >/dev/null 2>&1 & program=$!
    sleep 4 # start-up and the engine's bring-up
    ticks() { awk '{ print $14 + $15 }' "/proc/$program/stat"; }
    t0=$(ticks) s0=$(date +%s.%N)
    sleep "$seconds"
    t1=$(ticks) s1=$(date +%s.%N)
    kill "$program"; wait "$program" 2>/dev/null
    hz=$(getconf CLK_TCK)
    printf '%-5s %-28s %7s\n' "$cpus" "norvel, nothing recorded" \
        "$(awk -v t="$((t1 - t0))" -v hz="$hz" -v a="$s0" -v b="$s1" 'BEGIN { printf "%.3f", t / hz / (b - a) }')"
done
