#!/usr/bin/env bash
# The real program on a desktop. Its main window carries the window class that its
# launcher names, so that a dock shows the window under the launcher. On a screen of more
# than 96 pixels per inch its windows scale as Qt scales them: on an X server that declares
# 192 and then 144 dots per inch (Xft.dpi, as a desktop sets it for a 2x or a 1.5x
# screen), the splash shows centred and the restored main window at the laid-out sizes
# times the scale.
#
# Usage: test_desktop_session.sh PROGRAM LAUNCHER
set -euo pipefail

program=${1:?usage: test_desktop_session.sh PROGRAM LAUNCHER}
launcher=${2:?usage: test_desktop_session.sh PROGRAM LAUNCHER}
source "$(dirname "$0")/../e2e/xsession.sh"

export QT_QPA_PLATFORM=xcb
unset QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_ENABLE_HIGHDPI_SCALING QT_AUTO_SCREEN_SCALE_FACTOR

scaled() { awk -v v="$1" -v s="$2" 'BEGIN { printf "%d", v * s + 0.5 }'; }
size_of() {
    local info
    info=$(window_info "$1")
    echo "$(info_field "$info" ' Width')x$(info_field "$info" ' Height')"
}
corner_of() {
    local info
    info=$(window_info "$1")
    echo "$(info_field "$info" 'Absolute upper-left X') $(info_field "$info" 'Absolute upper-left Y')"
}

# The splash is the program's one visible window of the scaled splash size.
find_scaled_splash() {
    local id
    for id in $(xdotool search --onlyvisible --class quarrow 2>/dev/null); do
        [[ $(size_of "$id") == "$want_splash" ]] && { splash=$id; return 0; }
    done
    return 1
}

start_x_server
# twm stays connected, so the server keeps the root window's resources between programs.
start_window_manager

for dpi in 192 144; do
    scale=$(awk -v d="$dpi" 'BEGIN { print d / 96 }')
    xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "$(printf 'Xft.dpi:\t%s\n' "$dpi")"
    want_splash="$(scaled 399 "$scale")x$(scaled 300 "$scale")"
    want_main="$(scaled 458 "$scale")x$(scaled 327 "$scale")"

    start_program "$program"
    wait_for 10000 find_scaled_splash ||
        fail "at $dpi dpi no splash of $want_splash device pixels"
    read -r x y <<<"$(corner_of "$splash")"
    want_x=$(((screen_width - ${want_splash%x*}) / 2)) want_y=$(((screen_height - ${want_splash#*x}) / 2))
    # Centring may round either way by a device pixel.
    ((x - want_x <= 1 && want_x - x <= 1 && y - want_y <= 1 && want_y - y <= 1)) ||
        fail "at $dpi dpi the splash is at $x,$y, not centred at $want_x,$want_y"

    wait_for 10000 find_main_window || fail "at $dpi dpi no main window"
    wait_for 10000 main_is Normal || fail "at $dpi dpi the main window was not restored"
    if [[ $dpi == 192 ]]; then
        want_class=$(sed -n 's/^StartupWMClass=//p' "$launcher")
        got_class=$(xprop -id "$main_window" WM_CLASS | sed -n 's/.*= "[^"]*", "\(.*\)"$/\1/p')
        [[ $got_class == "$want_class" ]] ||
            fail "the main window's class is '$got_class', the launcher names '$want_class'"
    fi
    got_main=$(size_of "$main_window")
    [[ $got_main == "$want_main" ]] ||
        fail "at $dpi dpi the main window's client area is $got_main, not $want_main"

    kill "$program_pid"
    wait "$program_pid" 2>/dev/null || true
    echo "at $dpi dpi: splash $want_splash at $x,$y; main window $got_main"
done
