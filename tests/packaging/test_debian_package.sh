#!/usr/bin/env bash
# CPack builds a Debian package that declares what it needs at run time and, unpacked
# into a scratch root, puts every file where the launcher and the desktop expect it.
. "$(dirname "$0")/common.sh"

run cpack -G DEB --config "$BUILD_DIR/CPackConfig.cmake" -B "$SCRATCH/cpack"
deb=$SCRATCH/cpack/quarrow_${VERSION}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "cpack made no $deb: $(ls "$SCRATCH/cpack")"

[ "$(dpkg-deb -f "$deb" Package)" = quarrow ] || fail "package name is $(dpkg-deb -f "$deb" Package)"
[ "$(dpkg-deb -f "$deb" Version)" = "$VERSION" ] || fail "package version is $(dpkg-deb -f "$deb" Version)"
depends=$(dpkg-deb -f "$deb" Depends)
# Whether PACKAGE is named in Depends, alone or as one of alternatives, with any version.
declared() {
    local entry
    while read -r entry; do
        [ "${entry%% *}" = "$1" ] && return 0
    done < <(sed 's/ *[,|] */\n/g' <<<"$depends")
    return 1
}
# What Qt loads at run time, which no linker records.
for needed in qt6-qpa-plugins fonts-dejavu-core fonts-liberation2; do
    declared "$needed" || fail "package does not depend on $needed: $depends"
done

root=$SCRATCH/root
run dpkg -x "$deb" "$root"
# Every library the program and its command and windows libraries link comes from a package
# that it depends on.
for soname in $(objdump -p "$root/usr/bin/quarrow" "$root/usr/lib/quarrow/modules/quarrow-windows.so" \
                    "$root/usr/lib/quarrow/modules/quarrow-command.so" |
                awk '$1 == "NEEDED" { print $2 }' | sort -u); do
    # dpkg -S answers "pkg:arch, other:arch: /path", one line per path.
    owners=$(dpkg -S "*/$soname" 2>/dev/null | sed 's/: \/.*//; s/:[a-z0-9]*//g; s/,/ /g' | xargs -n1 | sort -u | xargs)
    [ -n "$owners" ] || fail "no installed package holds $soname"
    covered=no
    for owner in $owners; do
        declared "$owner" && covered=yes
    done
    [ "$covered" = yes ] || fail "the program links $soname (from $owners), the package does not depend on it: $depends"
done
for file in usr/bin/quarrow usr/lib/quarrow/modules/quarrow-windows.so \
            usr/lib/quarrow/modules/quarrow-command.so \
            "usr/share/applications/$APP_ID.desktop" \
            "usr/share/metainfo/$APP_ID.metainfo.xml" \
            "usr/share/icons/hicolor/32x32/apps/$APP_ID.png" \
            "usr/share/icons/hicolor/scalable/apps/$APP_ID.svg" \
            usr/share/man/man1/quarrow.1.gz \
            usr/share/doc/quarrow/copyright \
            usr/share/doc/quarrow/changelog.gz; do
    [ -f "$root/$file" ] || fail "package has no /$file"
done
copyright=$root/usr/share/doc/quarrow/copyright
head -n 1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "the copyright file is not in the machine-readable format"
grep -qx 'License: Expat' "$copyright" || fail "the copyright file names no MIT (Expat) licence"
zcat "$root/usr/share/doc/quarrow/changelog.gz" | head -n 1 | grep -q "^quarrow ($VERSION) " ||
    fail "the changelog does not start with version $VERSION"
check_launcher "$root/usr"
check_metainfo "$root/usr"
# The command and windows libraries and the Windows agent are private to the package, under
# /usr/lib/quarrow.
stray=$(dpkg-deb -c "$deb" | awk '{ print $6 }' |
        grep -vE '^\./(usr(/(bin|share)(/.*)?)?/?)?$|^\./usr/lib/(quarrow/(quarrow-agent\.exe|modules/?|modules/quarrow-(windows|command)\.so)?)?$' || true)
[ -z "$stray" ] || fail "package installs outside /usr/bin, /usr/share and /usr/lib/quarrow:"$'\n'"$stray"

"$root/usr/bin/quarrow" --version | grep -q "$VERSION" || fail "the packaged program does not say version $VERSION"
echo "package $(basename "$deb") depends on: $depends"
