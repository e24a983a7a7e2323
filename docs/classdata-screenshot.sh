#!/usr/bin/env bash
# Takes the README's screenshot of a class-data window from the running program: starts it
# on an X server of its own (Xvfb and twm), lists the windows, selects the Calculator (a
# class with an icon, style bits and class extra bytes), presses Enter as a user would, and
# saves the class-data window with its frame as docs/class-data-window.png.
#
# Usage: docs/classdata-screenshot.sh [BUILD-DIR]   (default build/default, after `make build`)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build/default}" && pwd)
out=$root/docs/class-data-window.png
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
