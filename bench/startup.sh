#!/usr/bin/env bash
# Start-up time and memory of the program: median time from process start to the log line
# "Main window displayed" over N starts, and the peak resident memory of one run lasting a few
# seconds (engine start included). Runs inside a private desktop session.
#
#   bench/startup.sh [BUILD_DIR] [N]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
runs=${2:-10}
exe="$build/norvel"
[ -x "$exe" ] || { echo "no program at $exe: build it first (scripts/run or cmake --build)" >&2; exit 2; }

if [ -z "${NORVEL_SESSION:-}" ]; then
    exec "$root/scripts/session" -- "$0" "$build" "$runs"
fi

command -v /usr/bin/time >/dev/null || { echo "needs /usr/bin/time (apt-get install time)" >&2; exit 2; }

times=()
for i in $(seq "$runs"); do
    home=$(mktemp -d)
    mkdir -p "$home"/{home,config,data,tmp}
    start=$(date +%s%N)
    HOME=$home/home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data TMPDIR=$home/tmp \
        "$exe" >/dev/null 2>&1 &
    pid=$!
    log=
    for _ in $(seq 1000); do
        log=$(ls "$home"/data/Zantaro/Norvel/logs/quillbox_*.log 2>/dev/null | head -n1 || true)
        [ -n "$log" ] && grep -q "Main window displayed" "$log" && break
        sleep 0.005
    done
    end=$(date +%s%N)
    # The log line's own timestamp is the honest end; the poll above only bounds it.
    shown=$(grep -m1 "Main window displayed" "$log" | cut -c1-23)
    shown_ns=$(date -d "$shown" +%s%N)
    ms=$(( (shown_ns - start) / 1000000 ))
    [ "$ms" -lt 0 ] && ms=$(( (end - start) / 1000000 ))
    times+=("$ms")
    kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true
    rm -rf "$home"
done
median=$(printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}')
echo "start to 'Main window displayed' over $runs starts: median ${median} ms (all: ${times[*]})"

# Peak memory of one run that stays up 5 s.
home=$(mktemp -d); mkdir -p "$home"/{home,config,data,tmp}
HOME=$home/home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data TMPDIR=$home/tmp \
    /usr/bin/time -f '%M' -o "$home/rss" timeout -s INT 5 "$exe" >/dev/null 2>&1 || true
echo "peak resident memory over a 5 s run: $(( $(tail -n1 "$home/rss") / 1024 )) MiB"
rm -rf "$home"
