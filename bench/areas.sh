#!/usr/bin/env bash
# Choosing what to record, driven as a user drives it (xdotool, relative moves
# that make raw motion): time from the release of a region drag to the frame's
# first paint, from the pick click to the frame's first paint (medians), and
# the program's CPU while the window picker follows a pointer moving for 10 s.
# Beside them, in the same session: xwininfo's pick (click to its answer), and
# xev -root's CPU under the same motion (a client that follows every move).
#
#   bench/areas.sh [BUILD_DIR] [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
runs=${2:-10}
bench="$build/bench/norvel-area-bench"
[ -x "$bench" ] || { echo "no benchmark at $bench: build it first" >&2; exit 2; }
if [ -z "${NORVEL_SESSION:-}" ]; then
    exec "$root/scripts/session" -- "$0" "$build" "$runs"
fi
median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

{ "$bench" "$runs"; "$bench" --picker-cpu; } 2>/dev/null | grep -E '^(release|pick|picker)' | tee /tmp/norvel-area-bench.$$
ours_pick=$(sed -n 's/^pick-click-to-frame ms: median \([0-9.]*\).*/\1/p' /tmp/norvel-area-bench.$$)
ours_cpu=$(sed -n 's/^picker alone, cpu while moving, shown: \([0-9.]*\).*/\1/p' /tmp/norvel-area-bench.$$)
rm -f /tmp/norvel-area-bench.$$

# xwininfo: click a window, time until it has printed its answer.
xev -geometry 400x300+500+300 >/dev/null 2>&1 & target=$!
sleep 1
for i in $(seq "$runs"); do
    xdotool mousemove 700 $((420 + i)) mousemove_relative -- 3 3
    xwininfo >/dev/null 2>&1 & pid=$!
    sleep 0.3
    start=$(date +%s%N)
    xdotool click 1
    wait $pid
    echo $(( ($(date +%s%N) - start) / 1000 ))
done | awk '{printf "%.1f\n", $1 / 1000}' > /tmp/norvel-xwininfo.$$
kill $target
xwininfo_pick=$(median < /tmp/norvel-xwininfo.$$)
rm -f /tmp/norvel-xwininfo.$$

# xev -root under the same 10 s of motion.
xev -root >/dev/null 2>&1 & xev=$!
sleep 0.5
before=$(cpu_ticks $xev)
args=()
for i in $(seq 0 499); do
    phase=$(( (i / 25) % 4 ))
    case $phase in 0) d="12 0";; 1) d="0 8";; 2) d="-12 0";; 3) d="0 -8";; esac
    args+=(mousemove_relative -- $d sleep 0.02)
done
start=$(date +%s%N)
xdotool "${args[@]}"
seconds=$(awk "BEGIN {print ($(date +%s%N) - $start) / 1e9}")
xev_cpu=$(awk "BEGIN {printf \"%.4f\", ($(cpu_ticks $xev) - $before) / $ticks / $seconds}")
kill $xev

echo "xwininfo pick-click-to-answer ms: median $xwininfo_pick of $runs"
echo "xev -root cpu while moving: $xev_cpu cores"
awk "BEGIN {printf \"ratio pick ours/xwininfo: %.2f\n\", $ours_pick / $xwininfo_pick}"
awk "BEGIN {if ($xev_cpu > 0) printf \"ratio cpu picker/xev: %.2f\n\", $ours_cpu / $xev_cpu; else print \"ratio cpu picker/xev: xev used no measurable CPU\"}"
