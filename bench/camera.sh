#!/usr/bin/env bash
# The webcam switch and camera window with the session's test camera (640x480 at
# 30 fps, a moving picture): switch on to first frame shown (the first time and a
# median of 10), the program's CPU while the window shows the picture for 10 s, and
# the CPU it adds to a full-screen recording. Beside it, in the same run, the
# preview a user could open instead: gst-launch-1.0 showing the same live source
# at the same size in a plain X window.
#
#   bench/camera.sh [BUILD_DIR] [SECONDS] [SAMPLES]   (taskset -c 0,1 bench/... for 2 CPUs)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-tests}
seconds=${2:-10}
samples=${3:-10}
cmake --build "$build" --target bench_camera gstnorveltestcam -j6 >/dev/null
if [ -z "${NORVEL_SESSION:-}" ]; then
    export NORVEL_TESTCAM_PLUGIN_DIR="$build/tests/gst-plugins"
    export NORVEL_TESTCAM_DEVICES="Bench Camera=640x480@30" NORVEL_TESTCAM_PATTERN=ball
    exec "$root/scripts/session" -- "$0" "$build" "$seconds" "$samples"
fi

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15 + $16 + $17}' "/proc/$1/stat" 2>/dev/null || echo 0; }

home=$(mktemp -d "${TMPDIR:-/tmp}/camera.XXXXXX"); mkdir -p "$home"/{home/Videos,config,data,tmp}
HOME=$home/home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data TMPDIR=$home/tmp \
    "$build/bench/bench_camera" "$seconds" "$samples" 2>/dev/null | tee "$home/out.txt"
trap 'rm -rf "$home"' EXIT

# The alternative: the same live test source at 640x480@30, scaled into a 320x240 X window.
gst-launch-1.0 -q videotestsrc is-live=true pattern=ball ! video/x-raw,format=YUY2,width=640,height=480,framerate=30/1 \
    ! videoconvert ! videoscale ! video/x-raw,width=320,height=240 ! ximagesink >/dev/null 2>&1 &
gpid=$!
sleep 1; g0=$(cpu_ticks "$gpid"); t0=$(date +%s%N)
sleep "$seconds"; g1=$(cpu_ticks "$gpid"); t1=$(date +%s%N)
kill "$gpid"; wait "$gpid" 2>/dev/null || true
gcpu=$(awk -v c=$((g1 - g0)) -v t=$(( (t1 - t0) / 1000000 )) -v hz="$ticks" 'BEGIN {printf "%.3f", (c / hz) / (t / 1000)}')
echo "gst-launch-1.0 preview of the same source, 320x240 window, over $seconds s: $gcpu cores"
share=$(sed -n 's/.*the window.s share \([0-9.-]*\) cores.*/\1/p' "$home/out.txt" 2>/dev/null || true)
[ -n "${share:-}" ] && awk -v a="$share" -v b="$gcpu" 'BEGIN {printf "ratio camera window / gst-launch preview: CPU %.2f\n", a / b}'
echo "($(nproc) CPUs)"
