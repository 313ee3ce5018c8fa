#!/usr/bin/env bash
# The program recording the full screen with sound, driven as a user drives it:
# time from the end of the countdown to the engine's "started" status, from the
# stop click to "stopped" (the file complete), and the program's CPU and memory
# while it records (10 s with a tone playing and a window moving on screen).
# Beside it, in the same session and the same run, ffmpeg's own x11grab + libx264
# recorder on the same screen at the same settings, as a user's alternative.
#
#   bench/recording.sh [BUILD_DIR] [SECONDS] [RUNS]      (taskset -c 0,1 bench/... for 2 CPUs)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
seconds=${2:-10}
runs=${3:-3}
exe="$build/norvel"
[ -x "$exe" ] || { echo "no program at $exe: build it first" >&2; exit 2; }
if [ -z "${NORVEL_SESSION:-}" ]; then
    exec "$root/scripts/session" -- "$0" "$build" "$seconds" "$runs"
fi

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15 + $16 + $17}' "/proc/$1/stat" 2>/dev/null || echo 0; }
log_ms() { # milliseconds of the first log line matching $2 in file $1
    local line; line=$(grep -m1 -- "$2" "$1" | cut -c1-23) || return 1
    [ -n "$line" ] && echo $(( $(date -d "$line" +%s%N) / 1000000 ))
}
median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }

# Something that moves, so the encoder has work.
xterm_like() {
    python3 - "$seconds" <<'PY' &
import sys, time, subprocess
end = time.time() + float(sys.argv[1]) + 8
while time.time() < end:
    for x in range(0, 1600, 40):
        subprocess.run(["xdotool", "mousemove", str(x), "500"])
        time.sleep(0.03)
PY
    echo $!
}

session_tmp=${TMPDIR:-/tmp}
tone=$(pactl load-module module-sine sink=@DEFAULT_SINK@ frequency=880)
trap 'pactl unload-module "$tone" 2>/dev/null || true' EXIT

start_ms=() stop_ms=() cpu=() rss=()
for run in $(seq "$runs"); do
    home=$(mktemp -d "$session_tmp/run.XXXXXX"); mkdir -p "$home"/{home/Videos,config,data,tmp}
    HOME=$home/home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data TMPDIR=$home/tmp \
        "$exe" >"$home/out.txt" 2>&1 &
    pid=$!
    log=
    for _ in $(seq 400); do
        log=$(ls "$home"/data/Zantaro/Norvel/logs/quillbox_*.log 2>/dev/null | head -n1 || true)
        [ -n "$log" ] && grep -q "OBS initialized successfully" "$log" && break
        sleep 0.05
    done
    sleep 1
    win=$(xdotool search --onlyvisible --pid "$pid" | head -n1)
    eval "$(xdotool getwindowgeometry --shell "$win")"
    mover=$(xterm_like)
    xdotool mousemove $((X + 560)) $((Y + 240)) click 1     # the start control
    for _ in $(seq 200); do grep -q "Recording status: 0" "$log" && break; sleep 0.05; done
    c0=$(cpu_ticks "$pid"); t0=$(date +%s%N)
    sleep "$seconds"
    c1=$(cpu_ticks "$pid"); t1=$(date +%s%N)
    kill "$mover" 2>/dev/null || true
    click=$(( $(date +%s%N) / 1000000 ))
    xdotool mousemove 1080 20 click 1                          # the toolbar's stop button
    for _ in $(seq 400); do grep -q "Recording status: 2" "$log" && break; sleep 0.05; done
    start_ms+=($(( $(log_ms "$log" "Recording status: 0") - $(log_ms "$log" "Countdown finished") )))
    stop_ms+=($(( $(log_ms "$log" "Recording status: 2") - click )))
    cpu+=("$(awk -v c=$((c1 - c0)) -v t=$(( (t1 - t0) / 1000000 )) -v hz="$ticks" 'BEGIN {printf "%.2f", (c / hz) / (t / 1000)}')")
    rss+=($(( $(awk '/VmHWM/ {print $2}' "/proc/$pid/status") / 1024 )))
    file=$(ls "$home"/home/Videos/Norvel/*.mp4 | head -n1)
    frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$file")
    echo "run $run: start ${start_ms[-1]} ms, stop ${stop_ms[-1]} ms, CPU ${cpu[-1]} cores, peak RSS ${rss[-1]} MiB, $frames frames in $(basename "$file")"
    kill "$pid"; wait "$pid" 2>/dev/null || true
    rm -rf "$home"
done

# The alternative a user would pick: ffmpeg's own screen recorder, same size,
# frame rate, bit rate and keyframe interval, with the same sound.
home=$(mktemp -d "$session_tmp/ffmpeg.XXXXXX")
mover=$(xterm_like)
ffmpeg -hide_banner -loglevel error -y -f x11grab -framerate 30 -video_size 1920x1080 -i "$DISPLAY" \
    -f pulse -i default -c:v libx264 -preset veryfast -b:v 4096k -g 300 -pix_fmt yuv420p \
    -c:a aac -b:a 192k -t "$seconds" "$home/ffmpeg.mp4" &
fpid=$!
sleep 1; f0=$(cpu_ticks "$fpid"); t0=$(date +%s%N)
sleep $((seconds - 2)); f1=$(cpu_ticks "$fpid"); t1=$(date +%s%N)
frss=$(( $(awk '/VmHWM/ {print $2}' "/proc/$fpid/status") / 1024 ))
wait "$fpid" || true
kill "$mover" 2>/dev/null || true
fcpu=$(awk -v c=$((f1 - f0)) -v t=$(( (t1 - t0) / 1000000 )) -v hz="$ticks" 'BEGIN {printf "%.2f", (c / hz) / (t / 1000)}')
rm -rf "$home"

echo
echo "median over $runs runs, $(nproc) CPUs:"
echo "  end of countdown to 'started': $(printf '%s\n' "${start_ms[@]}" | median) ms"
echo "  stop click to 'stopped' (file complete): $(printf '%s\n' "${stop_ms[@]}" | median) ms"
pcpu=$(printf '%s\n' "${cpu[@]}" | median)
prss=$(printf '%s\n' "${rss[@]}" | median)
echo "  Norvel while recording 1920x1080 with sound: ${pcpu} cores, peak RSS ${prss} MiB"
echo "  ffmpeg x11grab + libx264 veryfast, same settings: ${fcpu} cores, peak RSS ${frss} MiB"
awk -v a="$pcpu" -v b="$fcpu" -v c="$prss" -v d="$frss" 'BEGIN {printf "  ratio Norvel / ffmpeg: CPU %.2f, memory %.2f\n", a / b, c / d}'
