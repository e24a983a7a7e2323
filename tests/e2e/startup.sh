#!/usr/bin/env bash
# Start-up as a user sees it, checked from outside the program on a real X server: the
# splash comes up centred and on top while the main window is an icon; about two seconds
# later the splash is gone and the main window is restored at its laid-out size and has
# the focus.
#
# Starts its own Xvfb (on a free display) and twm (a window manager is needed for a window
# to be iconic at all), and stops everything it started, on failure too.
#
# With --no-window-manager there is no twm, so no icons either: while the splash shows the
# main window is not on the screen at all, and it comes up when the splash goes.
#
# Usage: startup.sh [--no-window-manager] PROGRAM [ARGUMENTS...]
set -euo pipefail

managed=yes
if [[ ${1:-} == --no-window-manager ]]; then
    managed=no
    shift
fi
program=${1:?usage: startup.sh [--no-window-manager] PROGRAM [ARGUMENTS...]}
shift

source "$(dirname "${BASH_SOURCE[0]}")/xsession.sh"

readonly splash_width=399 splash_height=300
readonly client_width=458 client_height=327

find_splash() {
    local id info
    for id in $(xdotool search --onlyvisible --class quarrow 2>/dev/null); do
        info=$(window_info "$id") || continue
        if [[ $(info_field "$info" ' Width') == "$splash_width" &&
            $(info_field "$info" ' Height') == "$splash_height" ]]; then
            splash=$id
            return 0
        fi
    done
    return 1
}

splash_is_gone() { ! is_viewable "$splash"; }

# True when no viewable window stacked above the splash overlaps it.
splash_is_uncovered() {
    local info sx sy
    info=$(window_info "$splash")
    sx=$(info_field "$info" 'Absolute upper-left X')
    sy=$(info_field "$info" 'Absolute upper-left Y')
    # xwininfo lists the root's children from the top of the stack down.
    local line id geometry w h x y
    while read -r line; do
        id=${line%% *}
        [[ $id == 0x* ]] || continue
        (($(printf '%d' "$id") == splash)) && return 0
        is_viewable "$id" || continue
        geometry=$(grep -oE '[0-9]+x[0-9]+\+-?[0-9]+\+-?[0-9]+ ' <<<"$line" | head -n 1)
        IFS='x+' read -r w h x y <<<"$geometry"
        if ((x < sx + splash_width && sx < x + w && y < sy + splash_height && sy < y + h)); then
            echo "window $id ($line) lies over the splash" >&2
            return 1
        fi
    done < <(xwininfo -root -children | sed -n '/children:/,$p')
    return 1
}

check_splash_placement() {
    local info x y override
    info=$(window_info "$splash")
    x=$(info_field "$info" 'Absolute upper-left X')
    y=$(info_field "$info" 'Absolute upper-left Y')
    local want_x=$(((screen_width - splash_width) / 2)) want_y=$(((screen_height - splash_height) / 2))
    ((x - want_x <= 1 && want_x - x <= 1 && y - want_y <= 1 && want_y - y <= 1)) ||
        fail "splash at $x,$y, not centred at $want_x,$want_y"
    override=$(info_field "$info" 'Override Redirect State')
    if [[ $override != yes ]] && ! xprop -id "$splash" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE; then
        fail "splash is neither override-redirect nor marked to stay above"
    fi
    splash_is_uncovered || fail "splash is not on top"
}

check_main_restored() {
    local info
    info=$(window_info "$main_window")
    [[ $(info_field "$info" ' Width') == "$client_width" &&
        $(info_field "$info" ' Height') == "$client_height" ]] ||
        fail "main window client is $(info_field "$info" ' Width')x$(info_field "$info" ' Height'), not ${client_width}x${client_height}"
}

main_shown() { find_main_window && is_viewable "$main_window"; }

start_x_server
[[ $managed == yes ]] && start_window_manager

started=$(now_ms)
start_program "$program" "$@"

wait_for 15000 find_splash || fail "no splash of ${splash_width}x${splash_height} appeared"
splash_seen=$(now_ms)
echo "splash: window $splash"
check_splash_placement
if [[ $managed == yes ]]; then
    wait_for 3000 find_main_window || fail "no main window named '$main_title'"
    wait_for 3000 main_is Iconic || fail "main window is not an icon while the splash shows (WM_STATE '$(wm_state "$main_window")')"
    is_viewable "$splash" || fail "the splash went away before the main window became an icon"
    echo "main window: window $main_window, iconic while the splash shows"
    wait_for 8000 main_is Normal || fail "main window was not restored"
else
    # Not on the screen at all until the splash's time is up (checked below).
    wait_for 8000 main_shown || fail "main window did not come up"
    echo "main window: window $main_window, shown $(($(now_ms) - started)) ms after the start"
fi
restored_after=$(($(now_ms) - splash_seen))
# The splash's timer starts after the program does, so this can only come later.
since_start=$(($(now_ms) - started))
((since_start >= 2000)) || fail "main window shown ${since_start} ms after the start, before the splash's 2 s"
wait_for 2000 splash_is_gone || fail "splash still shown after the main window came up"
check_main_restored
wait_for 2000 main_has_focus || fail "main window does not have the focus (focus: $(xdotool getwindowfocus))"
kill -0 "$program_pid" 2>/dev/null || fail "the program ended"
echo "restored ${restored_after} ms after the splash was seen (${since_start} ms after the start), ${client_width}x${client_height}, focused"
echo "PASS"
