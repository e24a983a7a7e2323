# Sourced by the packaging tests. Arguments of every test: BUILD_DIR APP_ID VERSION.
# Each test works in a scratch directory of its own, removed when it ends.
set -euo pipefail

BUILD_DIR=$1
APP_ID=$2
VERSION=$3
SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/quarrow-packaging.XXXXXX")
trap 'rm -rf "$SCRATCH"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Runs a command quietly; on failure shows what it printed and fails the test.
run() {
    local log=$SCRATCH/last-command.log
    local status=0
    "$@" >"$log" 2>&1 || status=$?
    [ "$status" -eq 0 ] || { cat "$log" >&2; fail "'$*' exited with status $status"; }
}

# cmake --install of the build under test into $SCRATCH/prefix; sets PREFIX.
install_into_scratch() {
    PREFIX=$SCRATCH/prefix
    run cmake --install "$BUILD_DIR" --prefix "$PREFIX"
}

# Reads KEY from the [Desktop Entry] group of a launcher.
desktop_key() {
    sed -n "/^\[Desktop Entry\]/,/^\[/s/^$2=//p" "$1"
}

# The bytes of a file from OFFSET, COUNT of them, as unsigned decimals on one line.
bytes_at() {
    od -An -v -tu1 -j "$2" -N "$3" "$1" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'
}

# A PNG of WIDTH x HEIGHT pixels with a palette of at most 16 colours and a mask entry.
check_palette_png() {
    local file=$1 size=$2
    [ -f "$file" ] || fail "no icon at $file"
    [ "$(bytes_at "$file" 0 8)" = "137 80 78 71 13 10 26 10" ] || fail "$file is not a PNG"
    [ "$(bytes_at "$file" 16 8)" = "0 0 0 $size 0 0 0 $size" ] ||
        fail "$file is not $size x $size pixels"
    [ "$(bytes_at "$file" 25 1)" = 3 ] || fail "$file is not a palette image"
    [ "$(bytes_at "$file" 37 4)" = "80 76 84 69" ] || fail "$file has no palette after its header"
    local entries=$(($(bytes_at "$file" 33 4 | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 }') / 3))
    [ "$entries" -le 17 ] || fail "$file has $entries palette entries, more than 16 colours and a mask"
}

# The launcher under ROOT/share/applications is valid and every name in it resolves
# inside ROOT: the program it starts and its icon at 32 x 32 and scalable.
check_launcher() {
    local root=$1 desktop=$1/share/applications/$APP_ID.desktop
    [ -f "$desktop" ] || fail "no launcher at $desktop"
    run desktop-file-validate "$desktop"
    [ "$(desktop_key "$desktop" Categories)" = "Development;Debugger;" ] ||
        fail "launcher categories are '$(desktop_key "$desktop" Categories)'"
    local program
    program=$(desktop_key "$desktop" Exec | cut -d' ' -f1)
    [ -x "$root/bin/$program" ] || fail "launcher starts '$program', not installed in $root/bin"
    local icon
    icon=$(desktop_key "$desktop" Icon)
    [ "$icon" = "$APP_ID" ] || fail "launcher icon is '$icon', not the launcher id"
    check_palette_png "$root/share/icons/hicolor/32x32/apps/$icon.png" 32
    local svg=$root/share/icons/hicolor/scalable/apps/$icon.svg
    [ -f "$svg" ] || fail "no scalable icon at $svg"
    grep -q '<svg xmlns="http://www.w3.org/2000/svg"' "$svg" || fail "$svg is not an SVG picture"
}

# The AppStream metadata under ROOT/share/metainfo passes appstreamcli, names the
# launcher that is installed beside it and carries this build's version as a release.
check_metainfo() {
    local root=$1 metainfo=$1/share/metainfo/$APP_ID.metainfo.xml
    [ -f "$metainfo" ] || fail "no metadata at $metainfo"
    run appstreamcli validate --no-net "$metainfo"
    run appstreamcli validate-tree --no-net "$root"
    grep -q "<id>$APP_ID</id>" "$metainfo" || fail "metadata id is not $APP_ID"
    local launchable
    launchable=$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$metainfo")
    [ -f "$root/share/applications/$launchable" ] ||
        fail "metadata launches '$launchable', which is not installed"
    grep -q "<release version=\"$VERSION\" date=\"[0-9-]*\"" "$metainfo" ||
        fail "metadata has no release $VERSION"
    grep -q '<screenshot type="default">' "$metainfo" || fail "metadata shows no screenshot"
    grep -q '<project_license>MIT</project_license>' "$metainfo" || fail "metadata names no MIT licence"
    grep -q '<developer id="[a-z.]*">' "$metainfo" || fail "metadata names no developer"
}
