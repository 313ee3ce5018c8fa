#!/usr/bin/env bash
# Resident memory over webcam-switch toggles with the session's test camera
# (640x480 at 30 fps, the engine up as in the program): RSS after every ten toggles
# of the program's switch (each on until the first frame shows and 300 ms more;
# quick clicks of 150 ms that mostly end before it; each on for 2.5 s), and
# beside it, in the same session, the same toggles with only Qt's camera pieces in
# a plain window (what the toolkit itself keeps per camera start). Each in a
# process of its own.
#
#   bench/camera-memory.sh [BUILD_DIR] [TOGGLES] ["window quick held plain"]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-tests}
toggles=${2:-80}
modes=${3:-window quick held plain}
cmake --build "$build" --target bench_camera_memory gstnorveltestcam -j"${NORVEL_BUILD_JOBS:-3}" >/dev/null
if [ -z "${NORVEL_SESSION:-}" ]; then
    export NORVEL_TESTCAM_PLUGIN_DIR="$build/tests/gst-plugins"
    # A first frame 300 ms after each start, as real webcams give it.
    export NORVEL_TESTCAM_DEVICES="Bench Camera=640x480@30" NORVEL_TESTCAM_PATTERN=ball NORVEL_TESTCAM_DELAY_MS=300
    exec "$root/scripts/session" -- "$0" "$build" "$toggles" "$modes"
fi

home=$(mktemp -d "${TMPDIR:-/tmp}/camera-memory.XXXXXX")
trap 'rm -rf "$home"' EXIT
for mode in $modes; do
    rm -rf "${home:?}"/*; mkdir -p "$home"/{home/Videos,config,data,tmp}
    HOME=$home/home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data TMPDIR=$home/tmp \
        "$build/bench/bench_camera_memory" "$toggles" "$mode" 2>/dev/null | grep -E "^(webcam switch|plain Qt camera)"
done
echo "($(nproc) CPUs)"
