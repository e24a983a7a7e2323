#!/usr/bin/env bash
# Takes the README's screenshots of a class-data window and an extra-data window from the
# running program: starts it on an X server of its own (Xvfb and twm), lists the windows,
# selects Program Manager (a class with an icon, style bits and 40 class extra bytes),
# presses Enter as a user would, and saves the class-data window with its frame as
# docs/class-data-window.png; then presses its first Show button and saves the extra-data
# window as docs/extra-data-window.png.
#
# Usage: docs/classdata-screenshot.sh [BUILD-DIR]   (default build/default, after `make build`)
# The pictures go to docs/, or to the folder QUARROW_SCREENSHOT_DIR names.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build/default}" && pwd)
shots=${QUARROW_SCREENSHOT_DIR:-$root/docs}
out=$shots/class-data-window.png
extra_out=$shots/extra-data-window.png
readonly entry_title='Program Manager'

# The main window's caption names the version, which the program tells.
QUARROW_VERSION=$("$build/shell/quarrow" --version | head -n 1 | cut -d' ' -f2)
export QUARROW_VERSION
source "$root/tests/e2e/xsession.sh"

# The entry's place among the top-level entries, counted from 1, from the program's listing.
entry=$("$build/shell/quarrow" --list | grep -v '^ ' | grep -n -m 1 "^${entry_title}"$'\t' |
    cut -d: -f1)
[[ -n $entry ]] || fail "no top-level entry '$entry_title' in the listing"

# The first shown window whose name matches $1, in $found.
find_shown_window() {
    local window
    for window in $(xdotool search --name "$1" 2>/dev/null); do
        is_viewable "$window" && found=$window && return 0
    done
    return 1
}
find_class_window() { find_shown_window '^Window Class Data$' && class_window=$found; }
find_extra_window() { find_shown_window '^Extra Class/Window Data$' && extra_window=$found; }

start_restored_program "$build/shell/quarrow"

# Enter on the empty tree lists the windows with the first entry selected; ClassInfo opens
# the class data of the entry. (Opened by Return under xdotool, the window closed again as
# soon as the pointer moved into it and twm gave it the focus.)
readonly classinfo_x=132 classinfo_y=44
xdotool key --window "$main_window" Return
sleep 0.3
for ((i = 1; i < entry; ++i)); do
    xdotool key --window "$main_window" Down
done
xdotool mousemove --window "$main_window" "$classinfo_x" "$classinfo_y"
sleep 0.3
xdotool click 1
wait_for 5000 find_class_window || fail "no class-data window shown"
sleep 0.5

grab_with_frame "$class_window" "$out"

# twm gives the focus to the window under the pointer, so the button is clicked.
readonly show_x=168 show_y=288
xdotool mousemove --window "$class_window" "$show_x" "$show_y"
sleep 0.3
xdotool click 1
wait_for 5000 find_extra_window || fail "no extra-data window shown"
sleep 0.5

grab_with_frame "$extra_window" "$extra_out"
