#!/usr/bin/env bash
# Makes the Debian package with CPack into a scratch folder and checks it: the
# same files as the install layout under /usr, dependencies computed from the
# program's libraries, and the package of the engine modules it loads.
#
#   tests/install/deb-check.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/deb-check.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "deb-check: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$work" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$work"/norvel_*.deb 2>/dev/null | head -n1)
[ -n "$deb" ] || fail "cpack made no norvel_*.deb"
depends=$(dpkg-deb -f "$deb" Depends)
echo "deb-check: $(basename "$deb"), $(stat -c %s "$deb") bytes"
echo "Depends: $depends"

module_package=$(dpkg-query -S "$(find /usr/lib/*/obs-plugins -name linux-capture.so | head -n1)" | cut -d: -f1)
for needed in libc6 libqt6core6 libqt6widgets6 libobs0 "$module_package"; do
    grep -qE "(^|, )$needed( |,|$)" <<<"$depends" || fail "Depends lacks $needed"
done

files=$(dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '/$' | sed 's|^\./||' | sort)
grep -qx usr/bin/norvel <<<"$files" || fail "no usr/bin/norvel"
[ "$(grep -c '^usr/bin/' <<<"$files")" = 1 ] || fail "usr/bin holds more than the program"
grep -qx usr/share/applications/com.zantaro.Norvel.desktop <<<"$files" || fail "no desktop entry"
grep -qx usr/share/metainfo/com.zantaro.Norvel.metainfo.xml <<<"$files" || fail "no metainfo"
grep -q '\.so' <<<"$files" && fail "the package carries engine files"
echo "deb-check: $(wc -l <<<"$files") files"
