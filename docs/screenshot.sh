#!/usr/bin/env bash
# Takes the README's screenshot of the main window from the running program: starts it on
# an X server of its own (Xvfb and twm), lists the windows, opens a few entries as a user
# would, and saves the window with its frame as docs/main-window.png.
#
# Usage: docs/screenshot.sh [BUILD-DIR]   (default build/default, after `make build`)
# The pictures go to docs/, or to the folder QUARROW_SCREENSHOT_DIR names.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build/default}" && pwd)
shots=${QUARROW_SCREENSHOT_DIR:-$root/docs}
out=$shots/main-window.png

# The main window's caption names the version, which the program tells.
QUARROW_VERSION=$("$build/shell/quarrow" --version | head -n 1 | cut -d' ' -f2)
export QUARROW_VERSION
source "$root/tests/e2e/xsession.sh"

# The top-level entries opened with "Children", counted from 1.
readonly open_entries=(1 3)

# How many child entries each top-level entry gets, from the program's own listing.
mapfile -t child_counts < <("$build/shell/quarrow" --list |
    awk '/^[^ ]/ { if (n++) print kids; kids = 0; next } { ++kids } END { if (n) print kids }')

start_restored_program "$build/shell/quarrow"

# Enter on the empty tree lists the windows, with the first entry selected. The cursor then
# moves down the visible rows, over the children of every entry opened on the way.
xdotool key --window "$main_window" Return
sleep 0.3
current=1
for entry in "${open_entries[@]}"; do
    for ((; current < entry; ++current)); do
        xdotool key --window "$main_window" Down
    done
    click_children
    for ((i = 0; i < child_counts[entry - 1]; ++i)); do
        xdotool key --window "$main_window" Down
    done
    xdotool key --window "$main_window" Down
    ((++current))
done
# Back up to the last entry opened, so that it shows selected.
for ((i = 0; i <= child_counts[${open_entries[-1]} - 1]; ++i)); do
    xdotool key --window "$main_window" Up
done
sleep 0.5

grab_with_frame "$main_window" "$out"
