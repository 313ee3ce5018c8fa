#!/usr/bin/env bash
# The program a user runs against the two recorders a user would pick instead,
# in one run and on the same screen: Norvel (started as a user starts it,
# recording through its hotkey), `ffmpeg -f x11grab` + pulse, and
# SimpleScreenRecorder (headless, from a settings file). All three record the
# full screen at 30 fps to MP4 with x264 veryfast/zerolatency at 4096 kbit/s,
# a keyframe every 300 frames, and AAC sound from PulseAudio while a tone plays.
# For 1280x720, 1920x1080 and 2560x1440 (a private session of that size each),
# with moving content (bars scrolling over the whole screen) and mostly still
# content (a terminal being typed into, about eight keys a second).
#
#   taskset -c 0,1 bench/recorders.sh [BUILD_DIR] [SECONDS] [RUNS]
#   BENCH_SIZES="1920x1080" BENCH_CONTENT="moving" ... to measure less
#   BENCH_BASELINE=OTHER_BUILD_DIR ... adds that build of the program ("before")
#
# Per recorder: CPU cores while recording (its own CPU time plus the X server's
# extra: the X server's CPU during the recording less its CPU during the same
# length just before, with the same content and no recorder), distinct frames a
# second in the file (ffmpeg's mpdecimate), peak resident memory (VmHWM). Each
# figure is the range over RUNS runs; each ratio is taken run by run (the same
# minute of the machine) and given as its range. cpu/distinct compares the CPU
# spent per distinct frame: a recorder that falls behind encodes fewer frames.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build-tests}
seconds=${2:-10}
runs=${3:-3}
sizes=${BENCH_SIZES:-1280x720 1920x1080 2560x1440}
contents=${BENCH_CONTENT:-moving still}

if [ "${1:-}" != --inner ]; then
    [ -x "$build/norvel" ] || { echo "no program at $build/norvel: build it first" >&2; exit 2; }
    source "$root/scripts/common.sh"
    norvel_install_packages "${NORVEL_BENCH_PACKAGES[@]}" || exit 2
    set +e
    results=$(mktemp "${TMPDIR:-/tmp}/norvel-recorders.XXXXXX")
    trap 'rm -f "$results"' EXIT
    for size in $sizes; do
        NORVEL_SESSION_SIZE=${size}x24 "$root/scripts/session" -- \
            "$0" --inner "$build" "$seconds" "$runs" "$size" "$results" || echo "session for $size failed" >&2
    done
    echo
    echo "$(nproc) CPUs usable (taskset: $(taskset -pc $$ | sed 's/.*: //')), $runs runs of ${seconds} s each; ranges over the runs"
    printf '%-9s %-7s %-8s %-12s %-12s %-12s %-12s\n' size content tool cores "distinct/s" "peak MiB" "cpu/distinct"
    range() { sort -n | awk '{a[NR]=$1} END {if (NR == 0) print "-"; else if (a[1] == a[NR]) print a[1]; else print a[1] "-" a[NR]}'; }
    median() { sort -n | awk '{a[NR]=$1} END {if (NR == 0) print 0; else print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
    pick() { awk -v s="$1" -v c="$2" -v t="$3" -v f="$4" '$1 == s && $2 == c && $3 == t {print $f}' "$results"; }
    ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
    for size in $sizes; do
        for content in $contents; do
            for tool in norvel ${BENCH_BASELINE:+before} ssr ffmpeg; do
                printf '%-9s %-7s %-8s %-12s %-12s %-12s\n' "$size" "$content" "$tool" \
                    "$(pick "$size" "$content" "$tool" 5 | range)" "$(pick "$size" "$content" "$tool" 6 | range)" \
                    "$(pick "$size" "$content" "$tool" 7 | range)"
            done
            for peer in ${BENCH_BASELINE:+before} ssr ffmpeg; do
                # Ratios run by run (same run, same minute of the shared machine), then their range.
                r_cpu=$(paste <(pick "$size" "$content" norvel 5) <(pick "$size" "$content" "$peer" 5) |
                    while read -r a b; do ratio "$a" "$b"; echo; done | range)
                r_fps=$(paste <(pick "$size" "$content" norvel 6) <(pick "$size" "$content" "$peer" 6) |
                    while read -r a b; do ratio "$a" "$b"; echo; done | range)
                r_mem=$(paste <(pick "$size" "$content" norvel 7) <(pick "$size" "$content" "$peer" 7) |
                    while read -r a b; do ratio "$a" "$b"; echo; done | range)
                # CPU for each distinct frame: a recorder that falls behind encodes fewer.
                r_per=$(paste <(pick "$size" "$content" norvel 5) <(pick "$size" "$content" norvel 6) \
                              <(pick "$size" "$content" "$peer" 5) <(pick "$size" "$content" "$peer" 6) |
                    while read -r a b c d; do awk -v a="$a" -v b="$b" -v c="$c" -v d="$d" \
                        'BEGIN { if (b > 0 && c > 0 && d > 0) printf "%.2f\n", (a / b) / (c / d); else print "-" }'; done | range)
                printf '%-9s %-7s %-8s %-12s %-12s %-12s %-12s\n' "$size" "$content" "N/$peer" "$r_cpu" "$r_fps" "$r_mem" "$r_per"
            done
        done
    done
    exit 0
fi

# ---- inside the session of one size --------------------------------------
shift
build=$1 seconds=$2 runs=$3 size=$4 results=$5
w=${size%x*} h=${size#*x}
ticks=$(getconf CLK_TCK)
xserver=${NORVEL_XSERVER_PID:?the session names its X server}
work=$(mktemp -d "${TMPDIR:-/tmp}/recorders.XXXXXX")
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }
peak_mib() { awk '/VmHWM/ {printf "%d", $2 / 1024}' "/proc/$1/status" 2>/dev/null || echo 0; }
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
distinct_fps() { # distinct pictures a second in file $1
    local n len
    n=$(ffmpeg -v error -i "$1" -map 0:v:0 -vf mpdecimate -vsync vfr -f framemd5 - | grep -vc '^#')
    len=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$1")
    awk -v n="$n" -v l="$len" 'BEGIN { if (l > 0) printf "%.1f", n / l; else print 0 }'
}
cores() { # ticks, milliseconds
    awk -v c="$1" -v t="$2" -v hz="$ticks" 'BEGIN { printf "%.2f", (c / hz) / (t / 1000) }'
}
wait_log() { # file pattern tenths
    local _
    for _ in $(seq "$3"); do grep -q -- "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done
    echo "timed out waiting for '$2' in $1" >&2
    return 1
}

tone=$(pactl load-module module-sine sink=@DEFAULT_SINK@ frequency=880)
animation=
cleanup() {
    [ -n "$animation" ] && kill "$animation" 2>/dev/null
    pactl unload-module "$tone" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# The X server's own CPU over the recording's length with nothing recording.
xserver_idle_ticks() {
    local x0 x1
    x0=$(cpu_ticks "$xserver"); sleep "$seconds"; x1=$(cpu_ticks "$xserver")
    echo $((x1 - x0))
}

# Records `seconds` with recorder pid $1 running; prints "cores rss".
measure() {
    local pid=$1 idle=$2 p0 p1 x0 x1 t0 t1
    p0=$(cpu_ticks "$pid"); x0=$(cpu_ticks "$xserver"); t0=$(now_ms)
    sleep "$seconds"
    p1=$(cpu_ticks "$pid"); x1=$(cpu_ticks "$xserver"); t1=$(now_ms)
    local extra=$(( (x1 - x0) - idle ))
    [ "$extra" -lt 0 ] && extra=0
    echo "$(cores $(( p1 - p0 + extra )) $(( t1 - t0 ))) $(peak_mib "$pid")"
}

run_before() { program=$BENCH_BASELINE run_norvel "$@"; }

run_norvel() {
    local home=$work/norvel.$content.$1.${program:+before} log= pid measured file
    mkdir -p "$home"/{home/Videos,config,data,tmp}
    HOME=$home/home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data TMPDIR=$home/tmp \
        "${program:-$build}/norvel" >"$home/out.txt" 2>&1 &
    pid=$!
    for _ in $(seq 400); do
        log=$(ls "$home"/data/*/Norvel/logs/*.log 2>/dev/null | head -n1)
        [ -n "$log" ] && grep -q "OBS initialized successfully" "$log" && break
        sleep 0.05
    done
    [ -n "$log" ] || { echo "norvel: no log" >&2; kill "$pid"; return 1; }
    sleep 1
    xdotool key F9
    wait_log "$log" "Recording status: 0" 300 || { kill "$pid"; return 1; }
    sleep 1
    measured=$(measure "$pid" "$2")
    kill -0 "$pid" 2>/dev/null || { echo "norvel ended early:" >&2; tail -5 "$home/out.txt" >&2; return 1; }
    xdotool key F9
    wait_log "$log" "Recording status: 2" 300
    file=$(ls "$home"/home/Videos/Norvel/*.mp4 2>/dev/null | head -n1)
    kill "$pid"; wait "$pid" 2>/dev/null
    cat "$log" "$home/out.txt" | grep -q "Recording through direct capture" || echo "norvel: not the direct capture path" >&2
    [ -n "$file" ] || { echo "norvel: no file" >&2; return 1; }
    echo "$measured $(distinct_fps "$file")"
}

run_ffmpeg() {
    local file=$work/ffmpeg.$content.$1.mp4 pid measured
    ffmpeg -hide_banner -loglevel error -nostdin -y \
        -thread_queue_size 1024 -f x11grab -framerate 30 -video_size "$size" -i "$DISPLAY+0,0" \
        -thread_queue_size 1024 -f pulse -i default \
        -c:v libx264 -preset veryfast -tune zerolatency -b:v 4096k -g 300 -pix_fmt yuv420p \
        -c:a aac -b:a 192k "$file" 2>"$work/ffmpeg.log" &
    pid=$!
    sleep 2
    measured=$(measure "$pid" "$2")
    kill -0 "$pid" 2>/dev/null || { echo "ffmpeg ended early:" >&2; tail -5 "$work/ffmpeg.log" >&2; return 1; }
    kill -INT "$pid"; wait "$pid" 2>/dev/null
    echo "$measured $(distinct_fps "$file")"
}

run_ssr() {
    local dir=$work/ssr.$content.$1 pid measured file
    mkdir -p "$dir"
    cat >"$dir/settings.conf" <<INI
[input]
video_area=screen
video_area_screen=0
video_x=0
video_y=0
video_w=$w
video_h=$h
video_frame_rate=30
video_scale=false
video_record_cursor=true
audio_enabled=true
audio_backend=pulseaudio
audio_pulseaudio_source=default

[output]
file=$dir/ssr.mp4
separate_files=false
add_timestamp=false
container=mp4
video_codec=other
video_codec_av=libx264
video_kbit_rate=4096
video_options="preset=veryfast,tune=zerolatency,g=300"
audio_codec=aac
audio_kbit_rate=192

[welcome]
skip_page=true
INI
    mkfifo "$dir/in"
    simplescreenrecorder --settingsfile="$dir/settings.conf" --logfile="$dir/ssr.log" --no-systray \
        --start-hidden --start-recording <"$dir/in" >/dev/null 2>&1 &
    pid=$!
    exec 7>"$dir/in"
    wait_log "$dir/ssr.log" "Started" 300
    sleep 2
    measured=$(measure "$pid" "$2")
    kill -0 "$pid" 2>/dev/null || { echo "ssr ended early:" >&2; tail -5 "$dir/ssr.log" >&2; exec 7>&-; return 1; }
    echo record-save >&7
    wait_log "$dir/ssr.log" "Stopped page" 300
    echo quit >&7
    exec 7>&-
    wait "$pid" 2>/dev/null
    file=$(ls "$dir"/*.mp4 2>/dev/null | head -n1)
    [ -n "$file" ] || { echo "ssr: no file" >&2; tail -5 "$dir/ssr.log" >&2; return 1; }
    echo "$measured $(distinct_fps "$file")"
}

for content in ${BENCH_CONTENT:-moving still}; do
    flag=()
    [ "$content" = still ] && flag=(--still)
    "$build/bench/norvel-engine-bench" --animate "${flag[@]}" >/dev/null 2>&1 & animation=$!
    sleep 2
    for run in $(seq "$runs"); do
        for tool in norvel ${BENCH_BASELINE:+before} ssr ffmpeg; do
            idle=$(xserver_idle_ticks)
            if out=$("run_$tool" "$run" "$idle"); then
                read -r c m f <<<"$out"
                echo "$size $content $tool $run $c $f $m" | tee -a "$results"
            else
                echo "$size $content $tool run $run failed" >&2
            fi
        done
    done
    kill "$animation" 2>/dev/null; wait "$animation" 2>/dev/null; animation=
done
