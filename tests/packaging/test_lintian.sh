#!/usr/bin/env bash
# lintian, Debian's own judge of packages, finds no error and no warning in the package that
# `make package` makes (infos are shown, not failed).
. "$(dirname "$0")/common.sh"

deb=$BUILD_DIR/quarrow_${VERSION}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no package $deb"
command -v lintian >/dev/null || fail "lintian is not installed (make deps installs it)"

status=0
report=$(lintian --fail-on error,warning --display-info "$deb" 2>&1) || status=$?
report=$(grep -v '^running with root privileges' <<<"$report" || true)
[ -z "$report" ] || echo "$report"
[ "$status" -eq 0 ] || fail "lintian finds errors or warnings in $(basename "$deb") (status $status)"
if grep -qE '^[EW]: ' <<<"$report"; then
    fail "lintian reports errors or warnings in $(basename "$deb")"
fi
echo "lintian: no error and no warning in $(basename "$deb")"
