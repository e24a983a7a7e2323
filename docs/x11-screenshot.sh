#!/usr/bin/env bash
# Takes the README's screenshot of the main window over a live X11 desktop: starts an X
# server of its own (Xvfb and twm) with a few of Debian's X clients on it, starts
# `quarrow --x11` there, lists the windows, opens the entry of the xterm as a user would, and
# saves the window with its frame as docs/x11-desktop.png.
#
# Usage: docs/x11-screenshot.sh [BUILD-DIR]   (default build/default, after `make build`)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build/default}" && pwd)
out=$root/docs/x11-desktop.png

# The main window's caption names the version.
QUARROW_VERSION=$("$build/shell/quarrow" --version | awk '{ print $2 }')
export QUARROW_VERSION
source "$root/tests/e2e/xsession.sh"

readonly children_button_x=220 children_button_y=44

start_x_server
start_window_manager
for client in "xlogo" "xclock -update 1" "xeyes" "xterm -fn fixed -title xterm -e sleep 600"; do
    $client >/dev/null 2>&1 &
    pids+=($!)
done
clients_are_up() { [[ $(xwininfo -root -tree | grep -cE '"(xlogo|xclock|xeyes|xterm)"') -ge 4 ]]; }
wait_for 15000 clients_are_up || fail "the X clients did not come up"

QT_QPA_PLATFORM=xcb start_program "$build/shell/quarrow" --x11
wait_for 15000 find_main_window || fail "no main window"
wait_for 8000 main_is Normal || fail "main window not restored"

# Where the xterm comes in the list the main window's Find makes.
xterm_entry=$("$build/shell/quarrow" --x11 --list | awk '/^[^ ]/ { ++n } /^xterm\t/ { print n; exit }')
[[ -n $xterm_entry ]] || fail "the xterm is not listed"

# Enter on the empty tree lists the windows with the first entry selected; the cursor goes
# down to the xterm, whose children Children adds; the click takes the focus to the button,
# and Collapse and then the tree come next in the tab order.
xdotool key --window "$main_window" Return
sleep 0.3
for ((i = 1; i < xterm_entry; ++i)); do
    xdotool key --window "$main_window" Down
done
xdotool mousemove --window "$main_window" "$children_button_x" "$children_button_y" click 1
sleep 0.3
xdotool key --window "$main_window" Tab Tab
sleep 0.5

grab_with_frame "$main_window" "$out"
