#!/usr/bin/env bash
# Takes the README's picture of Quarrow over the accessibility tree: starts an X server of
# its own (Xvfb and twm), a session bus and the accessibility bus on it, a GTK dialog
# (zenity) and the tests' Qt dialog, then `quarrow --atspi`, lists the windows and opens
# the children of the Qt dialog as a user would; the whole screen goes to atspi-desktop.png.
#
# Usage: docs/atspi-screenshot.sh [BUILD-DIR]   (default build/default, after `make build`)
# The picture goes to docs/, or to the folder QUARROW_SCREENSHOT_DIR names.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build/default}" && pwd)
shots=${QUARROW_SCREENSHOT_DIR:-$root/docs}

QUARROW_VERSION=$("$build/shell/quarrow" --version | head -n 1 | awk '{ print $2 }')
export QUARROW_VERSION
source "$root/tests/e2e/xsession.sh"

start_x_server
start_window_manager

# A session of its own: the session bus, and the accessibility bus it starts.
export XDG_RUNTIME_DIR=$work/run
mkdir -m 700 "$XDG_RUNTIME_DIR"
read -r DBUS_SESSION_BUS_ADDRESS session_bus_pid < <(dbus-daemon --session --fork \
    --print-address=1 --print-pid=1 | paste -s -d ' ')
export DBUS_SESSION_BUS_ADDRESS
pids+=("$session_bus_pid")
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
launcher_pid=$!
pids+=("$launcher_pid")
unset AT_SPI_BUS_ADDRESS WAYLAND_DISPLAY
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb

zenity --info --title "GTK dialog" --text "Hello from GTK" >"$work/zenity.log" 2>&1 &
pids+=($!)
"$build/bench/quarrow_atspi_test_app" --caption "Qt dialog" >"$work/qt.log" 2>&1 &
pids+=($!)
dialogs_are_up() { [[ $(xwininfo -root -tree | grep -cE "\"(GTK dialog|Qt dialog)\"") -ge 2 ]]; }
wait_for 15000 dialogs_are_up || fail "the dialogs did not come up"
xdotool windowmove "$(xdotool search --name '^GTK dialog$' | head -n 1)" 560 460
xdotool windowmove "$(xdotool search --name '^Qt dialog$' | head -n 1)" 640 40

show_main_window 20 40 "$build/shell/quarrow" --atspi

# The bus's own processes go with the script.
for pid in $(ps --ppid "$launcher_pid" -o pid= || true); do
    pids+=("$pid" $(ps --ppid "$pid" -o pid= || true))
done

listing=$("$build/shell/quarrow" --atspi --list)
qt_entry=$(entry_of "Qt dialog" "$listing")
[[ -n $qt_entry ]] || fail "the Qt dialog is not listed: $listing"

open_children_of "$qt_entry"
"$build/tests/quarrow_grab" "$(xwininfo -root | awk '/Window id:/ { print $4 }')" "$shots/atspi-desktop.png"
echo "wrote $shots/atspi-desktop.png"
