#!/usr/bin/env bash
# cmake --install puts a valid launcher, its icons and valid AppStream metadata where a
# freedesktop desktop looks for them, under any prefix; the one quarrow command installed
# lists a snapshot without a window and opens its windows (from the library installed with it).
. "$(dirname "$0")/common.sh"

install_into_scratch
check_launcher "$PREFIX"
check_metainfo "$PREFIX"
snapshot=$(dirname "$0")/../data/small.json
"$PREFIX/bin/quarrow" --snapshot "$snapshot" --list | grep -q '^Small Window' ||
    fail "the installed quarrow does not list a snapshot"
painted=$(QT_QPA_PLATFORM=offscreen QUARROW_EXIT_AFTER_SPLASH_PAINT=1 "$PREFIX/bin/quarrow" 2>&1) ||
    fail "the installed quarrow does not open its windows: $painted"
grep -q '^painted$' <<<"$painted" || fail "the installed quarrow painted no splash: $painted"
echo "launcher, icons and metadata installed and valid under $PREFIX"
