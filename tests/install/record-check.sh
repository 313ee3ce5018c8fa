#!/usr/bin/env bash
# Starts an installed program in the current private session with a home of its
# own, checks that its window carries an icon, makes a 3 s recording with the
# F9 hotkey as a user would and checks the file with ffprobe.
#
#   tests/install/record-check.sh PROGRAM [ENGINE_MODULE_DIR]
#
# ENGINE_MODULE_DIR: where the program must say it takes the engine's modules from.
set -euo pipefail
exe=$1 modules=${2:-}
[ -n "${NORVEL_SESSION:-}" ] || { echo "record-check: run inside scripts/session" >&2; exit 2; }
[ -x "$exe" ] || { echo "record-check: no program at $exe" >&2; exit 1; }

home=$(mktemp -d "${TMPDIR:-/tmp}/record-check.XXXXXX")
mkdir -p "$home"/{home/Videos,config/Zantaro,data,tmp}
# QSettings keeps a key of the group "General" under [%General] in the file.
printf '[%%General]\nfirstRun=false\n' >"$home/config/Zantaro/Norvel.conf"
pid=
finish() {
    local status=$?
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
        kill -TERM "$pid"
        for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$pid" 2>/dev/null || true
    fi
    [ "$status" = 0 ] || { echo "--- program output"; tail -n 30 "$home/out.txt"; cat "$home"/data/Zantaro/Norvel/logs/*.log 2>/dev/null | tail -n 30; } >&2
    rm -rf "$home"
}
trap finish EXIT

fail() { echo "record-check: $*" >&2; exit 1; }
until_true() { # SECONDS COMMAND...: polls COMMAND until it succeeds
    local end=$(( $(date +%s) + $1 )); shift
    until "$@"; do [ "$(date +%s)" -lt "$end" ] || return 1; sleep 0.1; done
}
log() { cat "$home"/data/Zantaro/Norvel/logs/quillbox_*.log 2>/dev/null; }
logged() { log | grep -qF -- "$1"; }
said() { { cat "$home/out.txt"; log; } | grep -F -- "$1"; } # the program's log and its output

HOME=$home/home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data TMPDIR=$home/tmp \
    "$exe" >"$home/out.txt" 2>&1 &
pid=$!
until_true 120 logged "OBS initialized successfully" || fail "the program did not start its engine"
said "All OBS modules loaded successfully" >/dev/null || fail "not every engine module loaded"
! log | grep -q "settings file was damaged" || fail "the settings written for the check were not understood"
if [ -n "$modules" ]; then
    from=$(said "Engine modules from" | head -n1)
    case "$from" in
        *"Engine modules from \"$modules\""*) ;;
        *) fail "the engine's modules were not taken from $modules (${from:-not said})" ;;
    esac
fi

window() { xdotool search --onlyvisible --pid "$pid" --name '^MainWindow$' 2>/dev/null | head -n1; }
until_true 60 sh -c "xdotool search --onlyvisible --pid $pid --name '^MainWindow\$' >/dev/null" || fail "no main window"
# xprop reads 250,000 bytes of a property unless told more (-len) and then
# shows a 256x256 icon as empty: the whole property is read as plain numbers
# and walked picture by picture.
icons=$(xprop -id "$(window)" -len 16000000 -notype -f _NET_WM_ICON 32c '=$0+' _NET_WM_ICON | awk -F'[=,] *' '
    { n = split(substr($0, index($0, "=") + 1), v, ", *")
      for (i = 1; i + 1 <= n; i += 2 + v[i] * v[i + 1]) {
          if (v[i] !~ /^[0-9]+$/ || v[i] == 0) exit
          printf "%s%dx%d", (i > 1 ? " " : ""), v[i], v[i + 1]
      } }')
[ -n "$icons" ] || fail "the main window has no _NET_WM_ICON"
echo "record-check: window icon _NET_WM_ICON: $icons"

xdotool key F9
until_true 60 logged "Recording status: 0" || fail "the recording did not start"
sleep 3
xdotool key F9
until_true 120 logged "Recording status: 2" || fail "the recording did not end"
file=$(find "$home/home/Videos" -type f -name '*.mp4' | head -n1)
[ -n "$file" ] || fail "no recording in $home/home/Videos"
codec=$(ffprobe -v error -select_streams v:0 -show_entries stream=codec_name -of csv=p=0 "$file")
duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$file")
[ "$codec" = h264 ] || fail "$file has no H.264 video ($codec)"
awk -v d="$duration" 'BEGIN {exit !(d >= 2)}' || fail "$file lasts $duration s, not about 3"
echo "record-check: recorded $(basename "$file"): $codec, $duration s"
