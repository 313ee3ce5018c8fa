#!/usr/bin/env bash
# The GIF after the stop against ffmpeg's two-pass recipe (palettegen into a
# PNG, then paletteuse), in the same run on the same recording: 10 s of a 720p
# moving screen (norvel-engine-bench --animate, grabbed by ffmpeg into the kind
# of intermediate the engine writes: Ut Video in Matroska, BT.709, 30 fps).
# Prints each round and the ratios program / recipe: time after the stop, file
# size, and the SSIM of each GIF against the recording.
#
#   bench/gif-recipe.sh [BUILD_DIR] [SECONDS] [ROUNDS]    (default build-tests, 10, 3)
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build-tests}
seconds=${2:-10}
rounds=${3:-3}
if [ -z "${NORVEL_SESSION:-}" ]; then exec "$root/scripts/session" -- "$0" "$build" "$seconds" "$rounds"; fi

out=$(mktemp -d "${TMPDIR:-/tmp}/norvel-gifrecipe.XXXXXX")
"$build/bench/norvel-engine-bench" --animate & animation=$!
trap 'kill $animation 2>/dev/null; rm -rf "$out"' EXIT
sleep 1

now() { date +%s.%N; }
ssim() { # gif intermediate
    ffmpeg -hide_banner -nostats -i "$1" -i "$2" \
        -lavfi "[0:v]format=rgb24[a];[1:v]scale=in_color_matrix=bt709:in_range=limited,format=rgb24[b];[a][b]ssim" \
        -f null - 2>&1 | sed -n 's/.* All:\([0-9.]*\).*/\1/p' | tail -1
}
rgb='scale=in_color_matrix=bt709:in_range=limited,format=rgb24'

mkv="$out/screen.mkv"
ffmpeg -hide_banner -loglevel error -f x11grab -framerate 30 -video_size 1280x720 -i "$DISPLAY+100,100" -t "$seconds" \
    -vf format=yuv420p -c:v utvideo -colorspace bt709 -color_range tv "$mkv" || { echo "grab failed"; exit 1; }
echo "recording: $seconds s of 1280x720 at 30 fps, $(nproc) CPUs, load $(cut -d' ' -f1 /proc/loadavg)"
printf '%-6s %-8s %9s %9s %9s\n' round who seconds MB SSIM
for round in $(seq 1 "$rounds"); do
    t0=$(now)
    "$build/bench/norvel-engine-bench" --convert-gif "$mkv" --out "$out/program.gif" >/dev/null 2>&1 ||
        echo "program conversion failed"
    t1=$(now)
    ffmpeg -hide_banner -loglevel error -y -i "$mkv" -vf "$rgb,palettegen" "$out/palette.png" &&
        ffmpeg -hide_banner -loglevel error -y -i "$mkv" -i "$out/palette.png" -lavfi "[0:v]$rgb[v];[v][1:v]paletteuse" \
            "$out/recipe.gif"
    t2=$(now)
    p=$(awk -v a="$t0" -v b="$t1" 'BEGIN {print b - a}'); r=$(awk -v a="$t1" -v b="$t2" 'BEGIN {print b - a}')
    ps=$(stat -c %s "$out/program.gif"); rs=$(stat -c %s "$out/recipe.gif")
    pq=$(ssim "$out/program.gif" "$mkv"); rq=$(ssim "$out/recipe.gif" "$mkv")
    printf '%-6s %-8s %9.2f %9.2f %9s\n' "$round" program "$p" "$(awk -v s="$ps" 'BEGIN {print s / 1048576}')" "$pq"
    printf '%-6s %-8s %9.2f %9.2f %9s\n' "$round" recipe "$r" "$(awk -v s="$rs" 'BEGIN {print s / 1048576}')" "$rq"
    printf '%-6s ratios program/recipe: time %.2f, size %.3f, SSIM difference %+.4f\n' "$round" \
        "$(awk -v a="$p" -v b="$r" 'BEGIN {print a / b}')" "$(awk -v a="$ps" -v b="$rs" 'BEGIN {print a / b}')" \
        "$(awk -v a="$pq" -v b="$rq" 'BEGIN {print a - b}')"
done
