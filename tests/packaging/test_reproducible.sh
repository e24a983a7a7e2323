#!/usr/bin/env bash
# The package is reproducible: packed again from the same build, its files touched since,
# it is the same to the byte, every time stamp the last commit's.
. "$(dirname "$0")/common.sh"

deb=$BUILD_DIR/quarrow_${VERSION}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no package at $deb"
epoch=$(cat "$BUILD_DIR/source-date-epoch")
[ -n "$epoch" ] || fail "the package was built without SOURCE_DATE_EPOCH (not a git checkout?)"
touch "$BUILD_DIR/shell/quarrow"
run env SOURCE_DATE_EPOCH="$epoch" cpack -G DEB --config "$BUILD_DIR/CPackConfig.cmake" \
    -B "$SCRATCH/again"
again=$SCRATCH/again/$(basename "$deb")
[ -f "$again" ] || fail "packing again wrote no $again"
cmp -s "$deb" "$again" || fail "two packs of the same build differ"
stamps=$(TZ=UTC dpkg-deb -c "$deb" | awk '{ print $4 " " $5 }' | sort -u)
[ "$stamps" = "$(TZ=UTC date -d "@$epoch" '+%Y-%m-%d %H:%M')" ] ||
    fail "the package's time stamps are not the last commit's: $stamps"
echo "the package is the same to the byte when packed again"
