#!/usr/bin/env bash
# Screenshots and recordings against the screen in each kind of session users
# have (one monitor at 1280x720, 1920x1080 and 2560x1440, scale 1 and 1.5, two
# monitors at one scale and at two, a compositor drawing shadows): runs the
# tst_screenpixels rows and prints, per session and check, how far the file is
# from the screen's own pixels at its rectangle (PNG: mismatching pixels and the
# largest channel difference, both 0 when exact; recordings: PSNR in dB).
#
#   bench/sessions.sh [BUILD_DIR] [CTEST REGEX]
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-tests}
regex=${2:-^tst_screenpixels}
[ -x "$build/tests/tst_screenpixels" ] || { echo "no tst_screenpixels in $build: build the tests first" >&2; exit 2; }

log=$(mktemp)
trap 'rm -f "$log"' EXIT
ctest --test-dir "$build" -R "$regex" -j "${NORVEL_TEST_JOBS:-2}" --output-on-failure -V >"$log" 2>&1
status=$?

printf '%-28s %-34s %s\n' "session" "check" "error against the screen"
# ctest -V prefixes each line with its test's number; a failed test's output is
# printed once more without it.
grep -E '^[0-9]+: .*PIXELS\|' "$log" | grep -o 'PIXELS|.*' | sort -t'|' -k2,2 -s | while IFS='|' read -r _ kind check figures; do
    printf '%-28s %-34s %s\n' "$kind" "$check" "$figures"
done
echo
grep -E '^[0-9]+/[0-9]+ Test +#[0-9]+: tst_screenpixels|tests passed|^[0-9]+: FAIL!' "$log" | sed 's/^[0-9]*: //'
exit "$status"
