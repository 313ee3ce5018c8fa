#!/usr/bin/env bash
# What survives when the program dies mid-recording, per format: the program is
# driven as a user drives it (start control, full screen with sound), killed T
# seconds after the recording started (kill -9, or SIGTERM as a logout sends),
# and started once more so it can repair what it finds. Printed per run: seconds
# recorded, seconds in the file ffprobe reads, whether ffmpeg decodes it, and
# its decode errors. Beside it, the same file as it lay on disk right after the
# kill (before the repair): what a user would have without the repair.
#
#   bench/recovery/crashsafety.sh [BUILD_DIR] [SECONDS] [FORMATS] [SIGNALS]
#   e.g. bench/recovery/crashsafety.sh build-tests 8 "MP4 GIF" "KILL TERM"
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
seconds=${2:-8}
formats=${3:-MP4 AVI FLV GIF MP3 AAC FLAC}
signals=${4:-KILL TERM}
exe="$build/norvel"
[ -x "$exe" ] || { echo "no program at $exe: build it first" >&2; exit 2; }
if [ -z "${NORVEL_SESSION:-}" ]; then
    exec "$root/scripts/session" -- "$0" "$build" "$seconds" "$formats" "$signals"
fi

tone=$(pactl load-module module-sine sink=@DEFAULT_SINK@ frequency=660)
trap 'pactl unload-module "$tone" 2>/dev/null || true' EXIT

wait_log() { # file pattern tries
    local i
    for i in $(seq "$3"); do grep -q -- "$2" "$1" 2>/dev/null && return 0; sleep 0.05; done
    return 1
}
newest_log() { ls -t "$1"/data/Zantaro/Norvel/logs/quillbox_*.log 2>/dev/null | head -n1; }
launch() { # home -> pid
    HOME=$1/home XDG_CONFIG_HOME=$1/config XDG_DATA_HOME=$1/data TMPDIR=$1/tmp "$exe" >>"$1/out.txt" 2>&1 &
    echo $!
}
describe() { # file -> "seconds decodes errors"
    local f=$1 d errors status
    [ -s "$f" ] || { echo "0.0 no -"; return; }
    d=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$f" 2>/dev/null | head -n1)
    [[ "$d" =~ ^[0-9.]+$ ]] || d=0
    errors=$(ffmpeg -nostdin -v error -i "$f" -f null - 2>&1 | wc -l) && status=yes || status=no
    printf '%.1f %s %s\n' "$d" "$status" "$errors"
}

printf '%-5s %-5s %9s | %-28s | %-28s\n' format sig recorded "on disk after the kill" "after the next start"
printf '%-5s %-5s %9s | %-28s | %-28s\n' "" "" "s" "kept s / decodes / errors" "kept s / decodes / errors"
for format in $formats; do
    ext=$(echo "$format" | tr 'A-Z' 'a-z')
    for sig in $signals; do
        home=$(mktemp -d "${TMPDIR:-/tmp}/crash.XXXXXX"); mkdir -p "$home"/{home/Videos,config/Zantaro,data,tmp}
        speaker=true; screen=true
        case $format in MP3|AAC|FLAC) screen=false ;; esac
        cat >"$home/config/Zantaro/Norvel.conf" <<CONF
[%General]
firstRun=false
language=en_US

[recording]
format=$format
saveLocation=$home/home/Videos/Norvel
screenSwitch=$screen
speakerSwitch=$speaker
CONF
        pid=$(launch "$home")
        wait_log "$home/data/Zantaro/Norvel/logs/"quillbox_*.log "OBS initialized successfully" 400 || true
        log=$(newest_log "$home")
        wait_log "$log" "OBS initialized successfully" 400
        sleep 1
        win=$(xdotool search --onlyvisible --pid "$pid" | head -n1)
        eval "$(xdotool getwindowgeometry --shell "$win")"
        xdotool mousemove $((X + 560)) $((Y + 240)) click 1
        wait_log "$log" "Recording started successfully\|Recording status: 0" 200
        t0=$(date +%s%N)
        sleep "$seconds"
        kill -"$sig" "$pid"; t1=$(date +%s%N)
        for _ in $(seq 600); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
        kill -9 "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true
        recorded=$(awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.1f", (b - a) / 1e9}')
        file=$home/home/Videos/Norvel/$(ls "$home/home/Videos/Norvel" | grep -v '\.finishing$' | head -n1)
        raw=$file; [ "$format" = GIF ] && raw=$(ls "$home"/home/Videos/Norvel/*.gif.part.mkv 2>/dev/null || echo "$file")
        before=$(describe "$raw")
        # The next start repairs what it finds.
        pid=$(launch "$home")
        sleep 2
        log=$(newest_log "$home")
        wait_log "$log" "OBS initialized successfully" 400 || true
        wait_log "$log" "Recovery finished" 1200 || true
        kill -9 "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true
        file=$(ls "$home"/home/Videos/Norvel/*."$ext" 2>/dev/null | head -n1 || true)
        after=$(describe "${file:-/nonexistent}")
        printf '%-5s %-5s %9s | %-28s | %-28s\n' "$format" "$sig" "$recorded" "$before" "$after"
        rm -rf "$home"
    done
done
