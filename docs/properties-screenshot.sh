#!/usr/bin/env bash
# Takes the README's picture of the Properties window over a real X client: starts an X
# server of its own (Xvfb and twm) with an xlogo on it, starts `quarrow --x11` there, lists
# the windows, goes down to the xlogo's entry and presses Alt+Enter as a user would, then
# saves the Properties window with its frame (docs/properties-window.png).
#
# Usage: docs/properties-screenshot.sh [BUILD-DIR]   (default build/default, after `make build`)
# The picture goes to docs/, or to the folder QUARROW_SCREENSHOT_DIR names.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build/default}" && pwd)
shots=${QUARROW_SCREENSHOT_DIR:-$root/docs}

# The main window's caption names the version.
QUARROW_VERSION=$("$build/shell/quarrow" --version | head -n 1 | awk '{ print $2 }')
export QUARROW_VERSION
source "$root/tests/e2e/xsession.sh"

start_x_server
start_window_manager
xlogo -geometry 160x160+700+80 >/dev/null 2>&1 &
pids+=($!)
xlogo_is_up() { xwininfo -root -tree | grep -q '"xlogo"'; }
wait_for 15000 xlogo_is_up || fail "the xlogo did not come up"

show_main_window 20 20 "$build/shell/quarrow" --x11
wait_for 2000 main_has_focus || fail "main window has no focus"
xlogo_entry=$(entry_of xlogo "$("$build/shell/quarrow" --x11 --list)")
[[ -n $xlogo_entry ]] || fail "the xlogo is not listed"
select_entry "$xlogo_entry"
xdotool key --window "$main_window" alt+Return
find_properties() {
    properties=$(xdotool search --name '^Window Properties' 2>/dev/null | head -n 1)
    [[ -n $properties ]]
}
wait_for 8000 find_properties || fail "no Properties window"
sleep 0.3
# Larger than it opens (the screen is 768 pixels high), so that the picture reaches the
# properties themselves.
xdotool windowsize "$properties" 640 700
frame=$(xwininfo -id "$properties" -children | awk '/Parent window id/ { print $4 }')
xdotool windowmove "$frame" 40 20
sleep 1
grab_with_frame "$properties" "$shots/properties-window.png"
