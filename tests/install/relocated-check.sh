#!/usr/bin/env bash
# Installs the build under one prefix, moves the tree somewhere else and runs
# the moved program: it must not depend on where it was installed.
#
#   tests/install/relocated-check.sh BUILD_DIR SYSTEM_ENGINE_MODULE_DIR
set -euo pipefail
build=$1 modules=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/relocated-check.XXXXXX")
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/first" >"$work/install.log" || { cat "$work/install.log" >&2; exit 1; }
mkdir -p "$work/moved"
mv "$work/first" "$work/moved/elsewhere"
"$here/record-check.sh" "$work/moved/elsewhere/bin/norvel" "$modules"
