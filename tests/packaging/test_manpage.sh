#!/usr/bin/env bash
# The installed man page renders without a warning and documents every option that
# `quarrow --help` offers, the exit statuses and the snapshot format.
. "$(dirname "$0")/common.sh"

install_into_scratch
page=$PREFIX/share/man/man1/quarrow.1.gz
[ -f "$page" ] || fail "no man page at $page"

warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man warns about $page:"$'\n'"$warnings"
text=$(MANWIDTH=80 man -l "$page" 2>/dev/null | col -bx)
# Counted in characters, not bytes: the page has a few that UTF-8 writes in two.
overlong=$(LC_ALL=C.UTF-8 bash -c 'while IFS= read -r line; do ((${#line} > 80)) && echo "$line"; done; true' <<<"$text")
[ -z "$overlong" ] || fail "lines wider than the 80 columns asked for:"$'\n'"$overlong"

for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" "SNAPSHOT FILES" BUGS AUTHORS \
               "SEE ALSO"; do
    grep -qx "$section" <<<"$text" || fail "the man page has no $section section"
done
for option in --snapshot --list --help --version; do
    grep -qE "^ {7}$option( |,|$)" <<<"$text" || fail "the man page does not document $option"
done
help=$("$PREFIX/bin/quarrow" --help) || fail "quarrow --help exited with status $?"
offered=$(grep -oE -- '--[a-z][a-z0-9-]*' <<<"$help" | sort -u)
[ -n "$offered" ] || fail "quarrow --help names no option"
for option in $offered; do
    grep -qE "^ {7}$option( |,|$)" <<<"$text" || fail "quarrow --help offers $option, the man page does not"
done
# Each short option that --help offers stands beside its long form.
shorts=$(grep -oE '^ +-[a-z], --[a-z-]+' <<<"$help" | tr -d ',') || fail "quarrow --help offers no short option"
while read -r short long; do
    grep -qE "^ {7}$long, $short\$" <<<"$text" || fail "the man page does not give $short beside $long"
done <<<"$shorts"
grep -q 'man quarrow' <<<"$help" || fail "quarrow --help does not point to the man page"
for status in 0 1 2; do
    grep -qE "^ {7}$status +[A-Z]" <<<"$text" || fail "the man page does not explain exit status $status"
done
for member in format version modules icons classes windows; do
    grep -qE "^ {7}$member( |$)" <<<"$text" || fail "the man page does not describe snapshot member $member"
done
# Where a user goes next: the X tools that look at the same windows, and where to send a fault.
see_also=$(sed -n '/^SEE ALSO$/,/^[A-Z]/p' <<<"$text")
for page in 'xwininfo(1)' 'xprop(1)'; do
    grep -qF "$page" <<<"$see_also" || fail "SEE ALSO does not name $page"
done
sed -n '/^BUGS$/,/^[A-Z]/p' <<<"$text" | grep -qE '[a-z]+@[a-z.]+' || fail "BUGS gives no address to report a fault to"
grep -q "Quarrow $VERSION" <<<"$text" || fail "the man page is not of version $VERSION"
echo "man page renders cleanly and covers the options, exit statuses and snapshot format"
