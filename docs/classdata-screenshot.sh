#!/usr/bin/env bash
# Takes the README's screenshots of a class-data window and an extra-data window from the
# running program: starts it on an X server of its own (Xvfb and twm), lists the windows,
# selects the Calculator (a class with an icon, style bits and class extra bytes), presses
# Enter as a user would, and saves the class-data window with its frame as
# docs/class-data-window.png; then closes it, opens the class data of Program Manager (the
# last entry, with 40 class extra bytes), presses its first Show button and saves the
# extra-data window as docs/extra-data-window.png.
#
# Usage: docs/classdata-screenshot.sh [BUILD-DIR]   (default build/default, after `make build`)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build/default}" && pwd)
out=$root/docs/class-data-window.png
extra_out=$root/docs/extra-data-window.png
readonly entry_title='Calculator'

source "$root/tests/e2e/xsession.sh"

# The entry's place among the top-level entries, counted from 1, from the program's listing.
entry=$("$build/shell/quarrow" --list | grep -v '^ ' | grep -n -m 1 "^${entry_title}"$'\t' |
    cut -d: -f1)
[[ -n $entry ]] || fail "no top-level entry '$entry_title' in the listing"

find_class_window() {
    class_window=$(xdotool search --name '^Window Class Data$' 2>/dev/null | head -n 1)
    [[ -n $class_window ]]
}
# The first of the windows so named that is shown.
find_extra_window() {
    for extra_window in $(xdotool search --name '^Extra Class/Window Data$' 2>/dev/null); do
        is_viewable "$extra_window" && return 0
    done
    return 1
}
no_class_window() { ! find_class_window; }

start_restored_program "$build/shell/quarrow"

# Enter on the empty tree lists the windows with the first entry selected; Enter on the
# entry opens its class data.
xdotool key --window "$main_window" Return
sleep 0.3
for ((i = 1; i < entry; ++i)); do
    xdotool key --window "$main_window" Down
done
xdotool key --window "$main_window" Return
wait_for 5000 find_class_window || fail "no class-data window"
wait_for 2000 is_viewable "$class_window" || fail "class-data window not shown"
sleep 0.5

grab_with_frame "$class_window" "$out"

# twm gives the focus to the window under the pointer, so the buttons are clicked; End in
# the tree goes to the last entry.
readonly close_x=365 close_y=93 show_x=168 show_y=288
click_at() {
    xdotool mousemove --window "$1" "$2" "$3"
    sleep 0.3
    xdotool click 1
}
click_at "$class_window" "$close_x" "$close_y"
wait_for 5000 no_class_window || fail "the class-data window stays open"
xdotool mousemove --window "$main_window" 10 10
sleep 0.3
xdotool key --window "$main_window" End Return
wait_for 5000 find_class_window || fail "no class-data window for the last entry"
wait_for 2000 is_viewable "$class_window" || fail "class-data window not shown"
sleep 0.3
click_at "$class_window" "$show_x" "$show_y"
wait_for 5000 find_extra_window || fail "no extra-data window shown"
sleep 0.5

grab_with_frame "$extra_window" "$extra_out"
