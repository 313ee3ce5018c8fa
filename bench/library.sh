#!/usr/bin/env bash
# The library with 10,000 entries whose files all exist: load time and memory,
# showFiles time, first paint and one addFile. For scale, the same run times
# `ls -l` over those 10,000 files (what a look at the folder itself costs: one
# stat per file, as the library's load does). Then the main window on libraries of
# 0, 580, 1,000 and N entries: start to the Files page shown, and a key typed into
# its search to the list shown again, each with its ratio to the empty library.
# Runs inside a private desktop session.
#
#   bench/library.sh [BUILD_DIR] [N] [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-tests}
count=${2:-10000}
runs=${3:-7}
cmake --build "$build" --target bench_library -j8 >/dev/null
exe="$build/bench/bench_library"

if [ -z "${NORVEL_SESSION:-}" ]; then
    exec "$root/scripts/session" -- "$0" "$build" "$count" "$runs"
fi

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
/usr/bin/time -f '  peak resident memory of the whole bench process: %M KiB' "$exe" "$folder/media" "$count" "$runs"

times=()
for _ in $(seq "$runs"); do
    start=$(date +%s%N)
    ls -l "$folder/media" >/dev/null
    times+=($(( ($(date +%s%N) - start) / 1000 )))
done
median=$(printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
echo "for scale: ls -l over the same $count files: median $(awk "BEGIN {printf \"%.1f\", $median/1000}") ms"
