#!/usr/bin/env bash
# The GIF after the stop against ffmpeg's two-pass recipe (palettegen into a
# PNG, then paletteuse), in the same run on the same recording: 10 s of a 720p
# moving screen (norvel-engine-bench --animate) recorded as a GIF through the
# engine. Prints each round and the ratios program / recipe: time after the
# stop (the program's from its stop to the finished GIF), file size, and the
# SSIM of each GIF against the recording.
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

# Each round records a GIF through the engine (ObsWrapper as the program drives
# it: the palette gathered while recording) and keeps what the engine wrote;
# the same recording is then converted from the file alone as before (the
# palette made after the stop) and by the recipe.
json() { sed -n "s/.*\"$1\":\([0-9.]*\).*/\1/p"; }
echo "recording: $seconds s of 1280x720 at 30 fps, $(nproc) CPUs, load $(cut -d' ' -f1 /proc/loadavg)"
printf '%-6s %-20s %9s %9s %9s\n' round who seconds MB SSIM
for round in $(seq 1 "$rounds"); do
    base="$out/rec$round"
    line=$("$build/bench/norvel-engine-bench" --format 3 --seconds "$seconds" --region 100,100,1280,720 \
        --out "$base" --keep-intermediate 2>"$base.log" | grep '"cycle"')
    mkv="$base.kept.mkv"
    [ -s "$base.gif" ] && [ -s "$mkv" ] || { echo "round $round: the engine's GIF recording failed: $line"; continue; }
    live=$(echo "$line" | json stopSeconds)
    # Whether the palette was gathered while recording or (the collector fell behind) made after the stop.
    grep -h "GIF's palette" "$base.log" | sed "s/^/$round      /"
    t0=$(now)
    "$build/bench/norvel-engine-bench" --convert-gif "$mkv" --out "$out/fromfile.gif" >/dev/null 2>&1 ||
        echo "program conversion failed"
    t1=$(now)
    ffmpeg -hide_banner -loglevel error -y -i "$mkv" -vf "$rgb,palettegen" "$out/palette.png" &&
        ffmpeg -hide_banner -loglevel error -y -i "$mkv" -i "$out/palette.png" -lavfi "[0:v]$rgb[v];[v][1:v]paletteuse" \
            "$out/recipe.gif"
    t2=$(now)
    f=$(awk -v a="$t0" -v b="$t1" 'BEGIN {print b - a}'); r=$(awk -v a="$t1" -v b="$t2" 'BEGIN {print b - a}')
    ls=$(stat -c %s "$base.gif"); fs=$(stat -c %s "$out/fromfile.gif"); rs=$(stat -c %s "$out/recipe.gif")
    lq=$(ssim "$base.gif" "$mkv"); fq=$(ssim "$out/fromfile.gif" "$mkv"); rq=$(ssim "$out/recipe.gif" "$mkv")
    mb() { awk -v s="$1" 'BEGIN {print s / 1048576}'; }
    printf '%-6s %-20s %9.2f %9.2f %9s\n' "$round" "program (recorded)" "$live" "$(mb "$ls")" "$lq"
    printf '%-6s %-20s %9.2f %9.2f %9s\n' "$round" "program (from file)" "$f" "$(mb "$fs")" "$fq"
    printf '%-6s %-20s %9.2f %9.2f %9s\n' "$round" recipe "$r" "$(mb "$rs")" "$rq"
    for row in "recorded|$live|$ls|$lq" "from file|$f|$fs|$fq"; do
        IFS='|' read -r name t size q <<<"$row"
        printf '%-6s %s/recipe: time %.2f, size %.3f, SSIM difference %+.4f\n' "$round" "$name" \
            "$(awk -v a="$t" -v b="$r" 'BEGIN {print a / b}')" "$(awk -v a="$size" -v b="$rs" 'BEGIN {print a / b}')" \
            "$(awk -v a="$q" -v b="$rq" 'BEGIN {print a - b}')"
    done
    rm -f "$base".* "$out"/*.gif
done
