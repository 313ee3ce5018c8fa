#!/usr/bin/env bash
# How long the GIF conversion after a stop takes per recorded second, at 720p
# and 1080p: the program's converter beside ffmpeg's command line with the same
# filters, and a faster palette (made from a quarter-size copy of each frame),
# with each GIF's SSIM against what was recorded.
#
#   bench/gif-conversion.sh [BUILD_DIR] [SECONDS]    (default build-tests, 5)
#
# The recording is the moving picture of norvel-engine-bench --animate, grabbed
# by ffmpeg into the same kind of intermediate the engine writes (Ut Video in
# Matroska, 30 fps).
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build-tests}
seconds=${2:-5}
if [ -z "${NORVEL_SESSION:-}" ]; then exec "$root/scripts/session" -- "$0" "$@"; fi

out=$(mktemp -d "${TMPDIR:-/tmp}/norvel-gif.XXXXXX")
"$build/bench/norvel-engine-bench" --animate & animation=$!
trap 'kill $animation 2>/dev/null; rm -rf "$out"' EXIT
sleep 1

now() { date +%s.%N; }
ssim() { # gif intermediate
    ffmpeg -hide_banner -nostats -i "$1" -i "$2" -lavfi "[0:v]format=rgb24[a];[1:v]format=rgb24[b];[a][b]ssim" -f null - 2>&1 |
        sed -n 's/.* All:\([0-9.]*\).*/\1/p' | tail -1
}
current='scale=in_color_matrix=bt709:in_range=limited,format=rgb24,split[a][b];[a]palettegen=stats_mode=single[p];[b][p]paletteuse=new=1:dither=sierra2_4a'
fast='scale=in_color_matrix=bt709:in_range=limited,format=rgb24,split[a][b];[a]scale=iw/2:ih/2:flags=area,palettegen=stats_mode=single[p];[b][p]paletteuse=new=1:dither=sierra2_4a'

printf '%-6s %-34s %10s %12s %7s\n' size method seconds 's/recorded s' SSIM
for size in 1280x720 1920x1080; do
    mkv="$out/$size.mkv"
    ffmpeg -hide_banner -loglevel error -f x11grab -framerate 30 -video_size "$size" -i "$DISPLAY" -t "$seconds" \
        -vf format=yuv420p -c:v utvideo -colorspace bt709 -color_range tv "$mkv" || { echo "grab failed"; exit 1; }
    t0=$(now)
    "$build/bench/norvel-engine-bench" --convert-gif "$mkv" --out "$out/program.gif" >/dev/null || echo "program conversion failed"
    t1=$(now)
    ffmpeg -hide_banner -loglevel quiet -y -i "$mkv" -lavfi "$current" "$out/ffmpeg.gif"
    t2=$(now)
    ffmpeg -hide_banner -loglevel quiet -y -i "$mkv" -lavfi "$fast" "$out/fast.gif"
    t3=$(now)
    for row in "program (per-frame palette)|$t0|$t1|program.gif" "ffmpeg, same filters|$t1|$t2|ffmpeg.gif" \
               "ffmpeg, palette from half size|$t2|$t3|fast.gif"; do
        IFS='|' read -r name a b file <<<"$row"
        printf '%-6s %-34s %10.2f %12.2f %7s\n' "${size#*x}p" "$name" "$(awk -v a="$a" -v b="$b" 'BEGIN {print b - a}')" \
            "$(awk -v a="$a" -v b="$b" -v s="$seconds" 'BEGIN {print (b - a) / s}')" "$(ssim "$out/$file" "$mkv")"
    done
done
