#!/usr/bin/env bash
# Time from the stop to the ordinary MP4, and the disk space the finish needs,
# for fragmented MP4s as the engine writes them (fragments of half a second,
# H.264 at 4096 kbit/s + AAC, 1920x1080 at 30 fps): the finish in place (what
# the stop does now) beside the full stream copy into a file beside it (what it
# did before), each on a fresh copy of the same file, in the same run. The long
# files are made by ffmpeg with the engine's muxer settings (a moving test
# picture), not recorded in real time; the finish only reads their boxes.
#
#   bench/recovery/mp4finish.sh [BUILD_DIR] [SECONDS...]     default: 30 300
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:-$root/build-tests}
shift || true
lengths=("$@"); [ ${#lengths[@]} -eq 0 ] && lengths=(30 300)
out=$(mktemp -d "${TMPDIR:-/tmp}/norvel-mp4finish.XXXXXX")
trap 'rm -rf "$out"' EXIT
json() { grep -o "\"$1\":[^,}]*" | head -1 | cut -d: -f2; }

printf '%-8s %-9s %10s %10s %12s %s\n' seconds how finish_s file_MB extra_disk_MB check
for seconds in "${lengths[@]}"; do
    src="$out/rec_$seconds.mp4"
    ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=1920x1080:rate=30" -f lavfi -i "sine=frequency=440:sample_rate=48000" \
        -t "$seconds" -c:v libx264 -preset ultrafast -tune zerolatency -b:v 4096k -g 120 -c:a aac -b:a 160k \
        -movflags frag_keyframe+empty_moov+default_base_moof -frag_duration 500000 -flush_packets 1 "$src" ||
        { echo "making the file failed"; exit 1; }
    for how in in-place copy; do
        file="$out/finish_$how.mp4"
        cp "$src" "$file" && sync "$file"
        flag=(); [ "$how" = copy ] && flag=(--by-copy)
        line=$(QT_QPA_PLATFORM=offscreen "$build/bench/norvel-engine-bench" --finish-mp4 "$file" "${flag[@]}" 2>/dev/null)
        errors=$(ffmpeg -nostdin -v error -i "$file" -f null - 2>&1 | wc -l)
        duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$file")
        printf '%-8s %-9s %10.3f %10.1f %12.3f %s\n' "$seconds" "$how" "$(echo "$line" | json seconds)" \
            "$(awk -v b="$(echo "$line" | json bytesBefore)" 'BEGIN {print b / 1048576}')" \
            "$(awk -v b="$(echo "$line" | json extraBytes)" 'BEGIN {print b / 1048576}')" \
            "duration ${duration}s, $errors decode errors $(echo "$line" | json error)"
        rm -f "$file"
    done
done
