#!/usr/bin/env bash
# The program's resident memory over a row of short recordings, driven as a user
# drives it (the F9 hotkey to start and to stop, the library page shown after
# each): RSS (and its anonymous part) once each recording is complete, and the
# growth per recording from the 2nd to the last. Runs MP4 full screen, MP4 of a
# region (dragged with the area selector) and MP3, each in a fresh program.
# Beside it, in the same session: ffmpeg's x11grab + libx264 recorder making the
# same recording, one process per recording, as a user's alternative.
#
#   bench/memory.sh [BUILD_DIR] [RECORDINGS] [SECONDS] [RUNS...]
#       RUNS: any of mp4 region mp3 (default all three)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
recordings=${2:-12}
seconds=${3:-2}
shift $(( $# < 3 ? $# : 3 ))
runs=("$@")
[ ${#runs[@]} -gt 0 ] || runs=(mp4 region mp3)
exe="$build/norvel"
[ -x "$exe" ] || { echo "no program at $exe: build it first" >&2; exit 2; }
[ "$recordings" -ge 3 ] || { echo "at least 3 recordings" >&2; exit 2; }
if [ -z "${NORVEL_SESSION:-}" ]; then
    exec "$root/scripts/session" -- "$0" "$build" "$recordings" "$seconds" "${runs[@]}"
fi

kib() { awk -v k="$2" '$1 == k":" {print $2}' "/proc/$1/status"; }
mib() { awk -v k="$1" 'BEGIN {printf "%.1f", k / 1024}'; }
count() { grep -c -- "$2" "$1" 2>/dev/null || true; }
wait_count() { # wait_count LOG PATTERN N SECONDS: until the log has N lines matching
    local end=$(( $(date +%s) + $4 ))
    while [ "$(count "$1" "$2")" -lt "$3" ]; do
        [ "$(date +%s)" -lt "$end" ] || return 1
        sleep 0.05
    done
}

session_tmp=${TMPDIR:-/tmp}
tone=$(pactl load-module module-sine sink=@DEFAULT_SINK@ frequency=880)
trap 'pactl unload-module "$tone" 2>/dev/null || true' EXIT

# One program, $recordings recordings; prints a row per recording and leaves the
# growth per recording in $growth.
run_program() { # run_program NAME FORMAT REGION(0/1)
    local name=$1 format=$2 region=$3
    local home; home=$(mktemp -d "$session_tmp/memory.XXXXXX")
    mkdir -p "$home"/{home/Videos,config/Zantaro,data,tmp}
    printf '[General]\nfirstRun=false\n[recording]\nformat=%s\n' "$format" >"$home/config/Zantaro/Norvel.conf"
    HOME=$home/home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data TMPDIR=$home/tmp \
        "$exe" >"$home/out.txt" 2>&1 &
    local pid=$! log=
    for _ in $(seq 600); do
        log=$(ls "$home"/data/Zantaro/Norvel/logs/quillbox_*.log 2>/dev/null | head -n1 || true)
        [ -n "$log" ] && grep -q "OBS initialized successfully" "$log" && break
        sleep 0.05
    done
    [ -n "$log" ] || { echo "$name: the program did not start" >&2; kill "$pid"; return 1; }
    sleep 1
    if [ "$region" = 1 ]; then
        # The main window's "Select Region" control, then a drag over 960x540.
        local win X Y
        win=$(xdotool search --onlyvisible --pid "$pid" --name '^MainWindow$' | head -n1)
        eval "$(xdotool getwindowgeometry --shell "$win")"
        xdotool mousemove $((X + 250)) $((Y + 110)) click 1
        sleep 1
        xdotool mousemove 400 300 mousedown 1 mousemove_relative -- 300 200 mousemove 1360 840 mouseup 1
        wait_count "$log" "Selected Area" 1 10 || { echo "$name: no region was selected" >&2; kill "$pid"; return 1; }
        sleep 1
    fi
    echo "$name ($format$([ "$region" = 1 ] && echo ", region 960x540" || echo ", full screen 1920x1080"), $seconds s each):"
    printf '  %-10s %10s %12s\n' recording "RSS MiB" "anon MiB"
    printf '  %-10s %10s %12s\n' before "$(mib "$(kib "$pid" VmRSS)")" "$(mib "$(kib "$pid" RssAnon)")"
    local rss=()
    for i in $(seq "$recordings"); do
        xdotool key F9
        wait_count "$log" "Recording status: 0" "$i" 30 || { echo "$name: recording $i did not start" >&2; break; }
        sleep "$seconds"
        xdotool key F9
        wait_count "$log" "Recording status: 2" "$i" 60 || { echo "$name: recording $i did not end" >&2; break; }
        sleep 2 # the library page shows the new file
        rss+=("$(kib "$pid" VmRSS)")
        printf '  %-10s %10s %12s\n' "$i" "$(mib "${rss[-1]}")" "$(mib "$(kib "$pid" RssAnon)")"
    done
    local files; files=$(find "$home/home/Videos" -type f | wc -l)
    kill "$pid"; wait "$pid" 2>/dev/null || true
    rm -rf "$home"
    [ ${#rss[@]} -eq "$recordings" ] || return 1
    growth=$(awk -v a="${rss[1]}" -v b="${rss[-1]}" -v n="$recordings" 'BEGIN {printf "%.2f", (b - a) / 1024 / (n - 2)}')
    # The least-squares slope over the same recordings: less at the mercy of
    # where the allocator happens to stand at the two ends.
    slope=$(printf '%s\n' "${rss[@]:1}" | awk '{x = NR; y = $1 / 1024; sx += x; sy += y; sxx += x * x; sxy += x * y}
        END {printf "%.2f", (NR * sxy - sx * sy) / (NR * sxx - sx * sx)}')
    echo "  $files files; growth from the 2nd to the ${recordings}th: ${growth} MiB a recording (fitted: ${slope})"
    growth="$growth (fitted $slope)"
}

# The alternative: ffmpeg's own recorder, the same picture, frame rate and sound.
ffmpeg_rss() { # ffmpeg_rss REGION(0/1) -> peak RSS in KiB of one recording
    local size=1920x1080 input=$DISPLAY out
    [ "$1" = 1 ] && { size=960x540; input=$DISPLAY+400,300; }
    out=$(mktemp -d "$session_tmp/ffmpeg.XXXXXX")
    ffmpeg -hide_banner -loglevel error -y -thread_queue_size 1024 -f x11grab -framerate 30 -video_size "$size" \
        -i "$input" -thread_queue_size 1024 -f pulse -i default -c:v libx264 -preset veryfast -b:v 4096k \
        -pix_fmt yuv420p -c:a aac -b:a 192k -t "$seconds" "$out/ffmpeg.mp4" &
    local fpid=$! peak=0 now
    while kill -0 "$fpid" 2>/dev/null; do
        now=$(kib "$fpid" VmHWM 2>/dev/null || echo 0)
        [ -n "$now" ] && [ "$now" -gt "$peak" ] && peak=$now
        sleep 0.1
    done
    wait "$fpid" || true
    rm -rf "$out"
    echo "$peak"
}

summary=()
for run in "${runs[@]}"; do
    case $run in
        mp4) run_program "MP4 full screen" MP4 0 && summary+=("MP4 full screen: $growth MiB a recording") ;;
        region) run_program "MP4 region" MP4 1 && summary+=("MP4 region: $growth MiB a recording") ;;
        mp3) run_program "MP3" MP3 0 && summary+=("MP3: $growth MiB a recording") ;;
        *) echo "unknown run $run" >&2; exit 2 ;;
    esac
    echo
done

full=$(ffmpeg_rss 0); part=$(ffmpeg_rss 1)
echo "growth per recording, 2nd to ${recordings}th ($(nproc) CPUs; goal: under 2 MiB):"
printf '  %s\n' "${summary[@]}"
echo "ffmpeg x11grab + libx264 veryfast, one process per $seconds s recording: peak RSS $(mib "$full") MiB" \
     "full screen, $(mib "$part") MiB region (nothing kept from one recording to the next)"
