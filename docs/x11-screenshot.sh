#!/usr/bin/env bash
# Takes the README's two pictures of Quarrow over a live X11 desktop: starts an X server of
# its own (Xvfb and twm) with a few of Debian's X clients on it, starts `quarrow --x11`
# there, lists the windows and opens the entry of the xterm as a user would (the main window
# with its frame: docs/x11-desktop.png), then selects the xlogo and presses F4 (the whole
# screen while the frame flashes: docs/x11-highlight.png).
#
# Usage: docs/x11-screenshot.sh [BUILD-DIR]   (default build/default, after `make build`)
# The pictures go to docs/, or to the folder QUARROW_SCREENSHOT_DIR names.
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
for client in "xlogo -geometry 180x180+640+60" "xclock -update 1 -geometry +640+320" \
    "xeyes -geometry +820+320" "xterm -fn fixed -title xterm -geometry 60x10+560+520 -e sleep 600"; do
    $client >/dev/null 2>&1 &
    pids+=($!)
done
clients_are_up() { [[ $(xwininfo -root -tree | grep -cE '"(xlogo|xclock|xeyes|xterm)"') -ge 4 ]]; }
wait_for 15000 clients_are_up || fail "the X clients did not come up"

show_main_window 40 60 "$build/shell/quarrow" --x11

# Where the entries come in the list the main window's Find makes.
listing=$("$build/shell/quarrow" --x11 --list)
xterm_entry=$(entry_of xterm "$listing")
xlogo_entry=$(entry_of xlogo "$listing")
xterm_children=$(awk '/^[^ ]/ { top = $0 } /^ / && top ~ /^xterm\t/ { ++n } END { print n + 0 }' <<<"$listing")
[[ -n $xterm_entry && -n $xlogo_entry ]] || fail "the xterm or the xlogo is not listed"

open_children_of "$xterm_entry"
grab_with_frame "$main_window" "$shots/x11-desktop.png"

# Down the visible rows to the xlogo, then the highlight, caught while its frame shows.
row=$xlogo_entry
((xlogo_entry > xterm_entry)) && row=$((row + xterm_children))
xdotool key --window "$main_window" Home
for ((i = 1; i < row; ++i)); do
    xdotool key --window "$main_window" Down
done
sleep 0.3
xdotool key --window "$main_window" F4
sleep 0.05
"$build/tests/quarrow_grab" "$(xwininfo -root | awk '/Window id:/ { print $4 }')" "$shots/x11-highlight.png"
echo "wrote $shots/x11-highlight.png"
