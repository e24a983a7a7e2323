#!/usr/bin/env bash
# Takes the README's screenshot of the class-data window over a Wine program's Edit
# control: starts an X server of its own (Xvfb and twm), Wine's notepad in a scratch Wine
# prefix, and `quarrow --wine`; lists the windows, opens notepad's entry, goes to its Edit
# control and presses Space as a user would, then saves the whole screen, notepad behind
# the class-data window, as docs/wine-class-data.png.
#
# Usage: docs/wine-screenshot.sh [BUILD-DIR]   (default build/default, after `make build`)
# The pictures go to docs/, or to the folder QUARROW_SCREENSHOT_DIR names.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build/default}" && pwd)
shots=${QUARROW_SCREENSHOT_DIR:-$root/docs}
out=$shots/wine-class-data.png

QUARROW_VERSION=$("$build/shell/quarrow" --version | head -n 1 | cut -d" " -f2)
export QUARROW_VERSION
source "$root/tests/e2e/xsession.sh"

export WINEPREFIX=$work/wine-prefix WINEDEBUG=-all
find_class_window() {
    class_window=$(xdotool search --name '^Window Class Data$' 2>/dev/null | head -n 1)
    [[ -n $class_window ]]
}
notepad_listed() { "$build/shell/quarrow" --wine --list 2>/dev/null | grep -q '^Untitled - Notepad'; }

start_x_server
start_window_manager
wineboot -i >"$work/wine.log" 2>&1 || fail "wineboot failed: $(cat "$work/wine.log")"
wine notepad >>"$work/wine.log" 2>&1 &
pids+=($!)
wait_for 30000 notepad_listed || fail "notepad is not listed"

listing=$("$build/shell/quarrow" --wine --list)
# Places counted from 1 in the tree after Find and Children on notepad's entry.
notepad=$(grep -v '^ ' <<<"$listing" | grep -n -m 1 '^Untitled - Notepad' | cut -d: -f1)
edit_offset=$(awk '/^Untitled - Notepad/ { inside = 1; next } inside && /^  / { ++n; if ($0 ~ /ClassName: Edit/) { print n; exit } } inside && !/^  / { exit }' <<<"$listing")
[[ -n $notepad && -n $edit_offset ]] || fail "no Edit control below notepad in: $listing"

notepad_window=$(xdotool search --name '^Untitled - Notepad$' | head -n 1)
xdotool windowmove "$notepad_window" 20 20 windowsize "$notepad_window" 560 330

QT_QPA_PLATFORM=xcb start_program "$build/shell/quarrow" --wine
wait_for 30000 find_main_window || fail "no main window"
wait_for 8000 main_is Normal || fail "main window not restored"
xdotool windowmove "$main_window" 20 400
sleep 0.5

# twm gives the focus to the window under the pointer.
click_at() {
    xdotool mousemove --window "$1" "$2" "$3"
    sleep 0.3
    xdotool click 1
}

# Enter on the empty tree lists the windows; Children lists notepad's child windows; a
# click selects the Edit control's entry (rows of 16 pixels from the tree's top at 88) and
# Space shows its class data.
readonly children_x=220 children_y=44 row_x=100 first_row_y=96
xdotool mousemove --window "$main_window" 10 10
sleep 0.3
xdotool key --window "$main_window" Return
sleep 0.3
for ((i = 1; i < notepad; ++i)); do
    xdotool key --window "$main_window" Down
done
click_at "$main_window" "$children_x" "$children_y"
sleep 0.5
click_at "$main_window" "$row_x" $((first_row_y + 16 * (notepad - 1 + edit_offset)))
sleep 0.3
xdotool key --window "$main_window" space
wait_for 5000 find_class_window || fail "no class-data window for the Edit control"
wait_for 2000 is_viewable "$class_window" || fail "class-data window not shown"
xdotool windowmove "$class_window" 520 200
xdotool mousemove 1000 760
sleep 0.8

"$build/tests/quarrow_grab" "$(xwininfo -root | awk '/Window id:/ { print $4 }')" "$out"
echo "wrote $out"
wineserver -k 2>/dev/null || true
