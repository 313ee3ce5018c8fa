#!/usr/bin/env bash
# Recording a Wayland desktop through the portal: the program (ScreenCast
# portal, PipeWire, the direct capture path) against wf-recorder (the wlroots
# peer, screencopy straight from the compositor) on the same output, at the same
# frame rate and encoder preset, in one run of the headless Wayland session.
# Moving content (a full-screen test picture at 30 fps) keeps both busy. The
# compositor's share counts: sway does the copying for both.
#
#   bench/wayland.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
seconds=${2:-10}
exe="$build/norvel"
[ -x "$exe" ] || { echo "no program at $exe: build it first" >&2; exit 2; }
if [ -z "${NORVEL_SESSION:-}" ] || [ -z "${WAYLAND_DISPLAY:-}" ]; then
    shim="$build/tests/wayland/libnorvel_screencopy_shim.so"
    exec env NORVEL_SCREENCOPY_SHIM="$shim" "$root/scripts/session" --wayland -- "$0" "$build" "$seconds"
fi

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }
sway_pid=$(basename "$SWAYSOCK" .sock); sway_pid=${sway_pid##*.}
cores() { awk -v c="$1" -v ms="$2" -v hz="$ticks" 'BEGIN {printf "%.2f", (c / hz) / (ms / 1000)}'; }
# Frames in the file, and how many of them differ from the one before.
frames() { ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$1"; }
distinct() { ffmpeg -hide_banner -nostats -i "$1" -an -vf mpdecimate=max=0,showinfo -f null - 2>&1 | grep -c 'Parsed_showinfo.*n:'; }
size_of() { ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0:s=x "$1"; }

work=$(mktemp -d "${TMPDIR:-/tmp}/wayland-bench.XXXXXX")
mkdir -p "$work"/{home/Videos,config,data}

# The program first; a recording started as a desktop shortcut starts one.
env=(HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data")
env "${env[@]}" "$exe" >"$work/norvel.txt" 2>&1 &
pid=$!
log=
for _ in $(seq 600); do
    log=$(ls "$work"/data/Zantaro/Norvel/logs/quillbox_*.log 2>/dev/null | head -n1 || true)
    [ -n "$log" ] && grep -q "OBS initialized successfully" "$log" && break
    sleep 0.05
done
[ -n "$log" ] && grep -q "OBS initialized successfully" "$log" || { echo "the program did not start its engine" >&2; cat "$work/norvel.txt" >&2; exit 1; }
env "${env[@]}" "$exe" --toggle-recording
for _ in $(seq 400); do grep -q "Recording status: 0" "$log" && break; sleep 0.05; done
grep -q "Recording status: 0" "$log" || { echo "the recording did not start" >&2; tail -20 "$log" >&2; exit 1; }

# Moving content over everything.
SDL_VIDEODRIVER=wayland ffplay -loglevel error -fs -an -f lavfi -i "testsrc2=size=1920x1080:rate=30" &
mover=$!
sleep 2
p0=$(cpu_ticks "$pid"); s0=$(cpu_ticks "$sway_pid"); t0=$(date +%s%N)
sleep "$seconds"
p1=$(cpu_ticks "$pid"); s1=$(cpu_ticks "$sway_pid"); t1=$(date +%s%N)
kill -TERM "$pid"; wait "$pid" 2>/dev/null || true
ms=$(( (t1 - t0) / 1000000 ))
ncpu=$(cores $((p1 - p0)) "$ms"); nsway=$(cores $((s1 - s0)) "$ms")
file=$(ls "$work"/home/Videos/Norvel/*.mp4 | head -n1)

# wf-recorder on the same output, same content, libx264 veryfast at 30 fps.
wf-recorder -o HEADLESS-1 -c libx264 -p preset=veryfast -x yuv420p -F fps=30 -f "$work/wf.mp4" >"$work/wf.txt" 2>&1 &
wpid=$!
sleep 2
w0=$(cpu_ticks "$wpid"); s0=$(cpu_ticks "$sway_pid"); t0=$(date +%s%N)
sleep "$seconds"
w1=$(cpu_ticks "$wpid"); s1=$(cpu_ticks "$sway_pid"); t1=$(date +%s%N)
kill -INT "$wpid"; wait "$wpid" 2>/dev/null || true
kill "$mover" 2>/dev/null || true
ms=$(( (t1 - t0) / 1000000 ))
wcpu=$(cores $((w1 - w0)) "$ms"); wsway=$(cores $((s1 - s0)) "$ms")

echo "$(nproc) CPUs, ${seconds} s measured of each recording, a 30 fps moving test picture on screen"
echo "  Norvel (portal, PipeWire, direct capture, with sound): ${ncpu} cores + sway ${nsway}; $(size_of "$file"), $(frames "$file") frames, $(distinct "$file") distinct"
echo "  wf-recorder (screencopy, libx264 veryfast):           ${wcpu} cores + sway ${wsway}; $(size_of "$work/wf.mp4"), $(frames "$work/wf.mp4") frames, $(distinct "$work/wf.mp4") distinct"
awk -v a="$ncpu" -v b="$nsway" -v c="$wcpu" -v d="$wsway" 'BEGIN {printf "  ratio Norvel / wf-recorder, compositor included: %.2f\n", (a + b) / (c + d)}'
rm -rf "$work"
