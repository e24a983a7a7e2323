#!/usr/bin/env bash
# Takes the README's picture of the event log over a real X client: starts an X server of its
# own (Xvfb and twm) with an xterm on it, starts `quarrow --x11` there, lists the windows, goes
# down to the xterm's entry and presses Ctrl+E as a user would; then the xterm is renamed,
# moved and resized as a program would do it (xdotool), and the log is saved with its frame
# (docs/event-log.png).
#
# Usage: docs/evlog-screenshot.sh [BUILD-DIR]   (default build/default, after `make build`)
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
xterm -fn fixed -title "make: waiting" -geometry 50x8+620+420 -e sleep 600 >/dev/null 2>&1 &
pids+=($!)
find_xterm() {
    xterm_window=$(xwininfo -root -tree | awk '/"make: waiting"/ { print $1; exit }')
    [[ -n $xterm_window ]]
}
wait_for 15000 find_xterm || fail "the xterm did not come up"

show_main_window 40 40 "$build/shell/quarrow" --x11
wait_for 2000 main_has_focus || fail "main window has no focus"
listing=$("$build/shell/quarrow" --x11 --list)
xterm_entry=$(entry_of "make: waiting" "$listing")
[[ -n $xterm_entry ]] || fail "the xterm is not listed"

select_entry "$xterm_entry"
xdotool key --window "$main_window" ctrl+e
find_log() {
    log_window=$(xdotool search --name '^Events: ' 2>/dev/null | head -n 1)
    [[ -n $log_window ]]
}
wait_for 8000 find_log || fail "no event log"
sleep 0.3
frame=$(xwininfo -id "$log_window" -children | awk '/Parent window id/ { print $4 }')
xdotool windowmove "$frame" 20 40
xdotool windowsize "$log_window" 900 420
sleep 0.5

# What a program does to its window: a new title, a move, a new size, another title.
xdotool set_window --name "make: compiling" "$xterm_window"
sleep 0.3
xterm_frame=$(xwininfo -id "$xterm_window" -children | awk '/Parent window id/ { print $4 }')
xdotool windowmove "$xterm_frame" 600 460
sleep 0.3
xdotool windowsize "$xterm_window" 380 140
sleep 0.3
xdotool set_window --name "make: done" "$xterm_window"
sleep 0.8
grab_with_frame "$log_window" "$shots/event-log.png"
