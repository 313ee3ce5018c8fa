#!/usr/bin/env bash
# The way scripts/run starts the program without a display, ended with Ctrl+C
# while it records: the program must finish its file and exit on its own
# before the session's X server goes, and the session must keep what was made
# and say where.
#
#   tests/scripts/interrupt-check.sh PROGRAM
set -euo pipefail
exe=$1
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/interrupt-check.XXXXXX")
out=$work/session.txt
sid= kept=
cleanup() {
    [ -n "$sid" ] && kill -0 "$sid" 2>/dev/null && kill -TERM "$sid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "interrupt-check: $*" >&2; echo "--- session output" >&2; cat "$out" >&2; exit 1; }
until_true() { # SECONDS COMMAND...
    local end=$(( $(date +%s) + $1 )); shift
    until "$@"; do [ "$(date +%s)" -lt "$end" ] || return 1; sleep 0.1; done
}

# A terminal sends Ctrl+C to its whole foreground process group: the session
# gets a group of its own here (setsid), and SIGINT goes to all of it.
# What was made is moved into a folder of the caller's, as scripts/run asks.
NORVEL_SESSION_KEEP_DIR=$work/kept setsid "$root/scripts/session" --announce --keep-files -- "$exe" >"$out" 2>&1 &
sid=$!
until_true 60 grep -q "^Private desktop session on DISPLAY=" "$out" || fail "no session hint"
display=$(sed -n 's/^Private desktop session on DISPLAY=\([^ ]*\) (HOME=\(.*\)).*/\1/p' "$out")
home=$(sed -n 's/^Private desktop session on DISPLAY=\([^ ]*\) (HOME=\(.*\)).*/\2/p' "$out")
session=$(dirname "$home")
for hint in "Recordings:   $home/Videos/Norvel" "Screenshots: $home/Pictures/Norvel" "Opened files: listed in $session/opened-files"; do
    grep -qF "$hint" "$out" || fail "the hint does not say \"$hint\""
done

log() { cat "$session"/data/Zantaro/Norvel/logs/quillbox_*.log 2>/dev/null; }
logged() { log | grep -qF -- "$1"; }
until_true 120 logged "OBS initialized successfully" || fail "the program did not start its engine"
sleep 1
DISPLAY=$display xdotool key F9
until_true 60 logged "Recording status: 0" || fail "the recording did not start"
sleep 3

kill -INT -- "-$sid"
until_true 90 sh -c "! kill -0 $sid 2>/dev/null" || fail "the session did not end within 90 s of Ctrl+C"
kept=$work/kept/${session##*/}
grep -qF "what was made in it is kept in $kept:" "$out" || fail "the session does not say where the files are"
[ ! -e "$session" ] || fail "the session folder was not moved into the keep folder"
session=$kept home=$kept/home
logged "Asked to end (2)" || fail "the program was not asked to end by the Ctrl+C"
logged "Recording status: 2" || fail "the recording was not finished"
logged "Application exiting..." || fail "the program did not exit on its own"
! logged "connection to the display was lost" || fail "the X server went before the program"
! DISPLAY=$display xdpyinfo >/dev/null 2>&1 || fail "the X server $display still runs"

[ ! -e "$session/runtime" ] || fail "the session's runtime folder was kept"
file=$(find "$home/Videos/Norvel" -type f -name '*.mp4' | head -n1)
[ -n "$file" ] || fail "the recording was not kept"
duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$file")
awk -v d="$duration" 'BEGIN {exit !(d >= 2)}' || fail "the kept recording lasts $duration s"
echo "interrupt-check: Ctrl+C while recording: the program finished $(basename "$file") ($duration s) and exited; kept in $session"
