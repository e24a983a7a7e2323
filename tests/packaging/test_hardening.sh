#!/usr/bin/env bash
# The program that the package installs is hardened as Debian builds its own (a
# position-independent executable with a stack protector, fortified C library calls, full
# RELRO and immediate binding) and stripped; so are the libraries of its commands and of
# its windows, which it loads for the runs that need Qt.
. "$(dirname "$0")/common.sh"

deb=$BUILD_DIR/quarrow_${VERSION}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no package $deb"
command -v hardening-check >/dev/null || fail "hardening-check is not installed (devscripts; make deps installs it)"
run dpkg -x "$deb" "$SCRATCH/root"
program=$SCRATCH/root/usr/bin/quarrow
[ -x "$program" ] || fail "the package installs no /usr/bin/quarrow"

report=$(hardening-check "$program" 2>&1 || true)
echo "$report"
for check in "Position Independent Executable" "Stack protected" "Fortify Source functions" \
             "Read-only relocations" "Immediate binding"; do
    grep -qE "^ $check: yes" <<<"$report" || fail "not hardened: $(grep "$check" <<<"$report")"
done
# Read from the ELF itself as well: RELRO segment, BIND_NOW, a shared-object type.
headers=$(readelf -W --program-headers --dynamic --file-header "$program")
grep -q 'GNU_RELRO' <<<"$headers" || fail "no RELRO segment"
grep -qE '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' <<<"$headers" || fail "no immediate binding in the dynamic section"
grep -qE 'Type: +DYN' <<<"$headers" || fail "not a position-independent executable"
! readelf -W --section-headers "$program" | grep -q ' \.symtab ' ||
    fail "the packaged program keeps its symbol table: not stripped"
file "$program" | grep -q ', stripped' || fail "the packaged program is not stripped: $(file "$program")"

for name in windows command; do
    library=$SCRATCH/root/usr/lib/quarrow/modules/quarrow-$name.so
    [ -f "$library" ] || fail "the package installs no /usr/lib/quarrow/modules/quarrow-$name.so"
    report=$(hardening-check "$library" 2>&1 || true)
    echo "$report"
    for check in "Stack protected" "Fortify Source functions" "Read-only relocations" "Immediate binding"; do
        grep -qE "^ $check: yes" <<<"$report" || fail "$name library not hardened: $(grep "$check" <<<"$report")"
    done
    headers=$(readelf -W --program-headers --dynamic "$library")
    grep -q 'GNU_RELRO' <<<"$headers" || fail "no RELRO segment in the $name library"
    grep -qE '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' <<<"$headers" ||
        fail "no immediate binding in the $name library's dynamic section"
    file "$library" | grep -q ', stripped' || fail "the $name library is not stripped: $(file "$library")"
done
echo "the packaged program and its command and windows libraries are hardened and stripped"
