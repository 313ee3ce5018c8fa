#!/usr/bin/env bash
# Installs the build into a scratch folder (prefix /usr) and checks the tree a
# desktop expects: the program alone in bin/, the menu entry and the AppStream
# description passing their validators, the icon in every hicolor size it
# claims, and no copy of another package's files.
#
#   tests/install/layout-check.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/layout-check.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "layout-check: $*" >&2; exit 1; }

DESTDIR="$work/root" cmake --install "$build" --prefix /usr >"$work/install.log" ||
    { cat "$work/install.log" >&2; fail "cmake --install failed"; }
usr=$work/root/usr
id=com.zantaro.Norvel

[ "$(ls -A "$usr/bin")" = norvel ] || fail "bin/ holds more than the program: $(ls -A "$usr/bin" | tr '\n' ' ')"
[ -x "$usr/bin/norvel" ] || fail "bin/norvel is not an executable"
# Everything lies in the folders of the file-system hierarchy the program owns.
unexpected=$(cd "$work/root" && find . -type f | sed 's|^\./||' | grep -vE \
    "^usr/(bin/norvel|share/applications/$id\.desktop|share/metainfo/$id\.metainfo\.xml|share/icons/hicolor/[^/]+/apps/$id\.(png|svg)|share/norvel/.*)$" || true)
[ -z "$unexpected" ] || fail "files outside the layout: $unexpected"
find "$work/root" -name 'obs-data' -o -name '*.so' | grep -q . && fail "the tree carries engine files: $(find "$work/root" -name '*.so' | head -3)"

echo "desktop-file-validate:"
desktop-file-validate "$usr/share/applications/$id.desktop" || fail "the desktop entry does not validate"
echo "appstreamcli validate:"
appstreamcli validate --no-net --explain "$usr/share/metainfo/$id.metainfo.xml" || fail "the metainfo does not validate"

# The entry's icon and program are the ones installed.
grep -qx "Icon=$id" "$usr/share/applications/$id.desktop" || fail "the desktop entry names another icon"
exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$usr/share/applications/$id.desktop")
[ -x "$usr/bin/$exec_name" ] || fail "the desktop entry starts $exec_name, which is not installed"

# Each PNG's own size (its IHDR) is the size of the folder it lies in.
sizes=0
for png in "$usr"/share/icons/hicolor/*/apps/$id.png; do
    folder=$(basename "$(dirname "$(dirname "$png")")")
    size=$(python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); assert d[:8]==b"\x89PNG\r\n\x1a\n"; print("%dx%d" % struct.unpack(">II", d[16:24]))' "$png")
    [ "$size" = "$folder" ] || fail "$png is $size, not $folder"
    sizes=$((sizes + 1))
done
for size in 16x16 32x32 48x48 64x64 128x128 256x256; do
    [ -f "$usr/share/icons/hicolor/$size/apps/$id.png" ] || fail "no $size icon"
done
grep -q '<svg' "$usr/share/icons/hicolor/scalable/apps/$id.svg" || fail "no scalable icon"
echo "layout-check: $(cd "$work/root" && find . -type f | wc -l) files, $sizes icon sizes and SVG, validators passed"
