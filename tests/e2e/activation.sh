#!/usr/bin/env bash
# New windows take the keyboard, checked from outside the program under twm, a window
# manager that does not focus new windows by itself: after Space in the tree the new
# class-data window is the active one, so the next Enter closes it (and opens no second
# one), and the main window has the keyboard again; after Enter on its Show button the
# new extra-data window is, so the next Enter closes that, and the class-data window has
# it again. Enter held down in the tree, its repeats coming from the X server, opens one
# window, which stays.
#
# Usage: activation.sh PROGRAM SNAPSHOT (a snapshot whose first top-level window's class
# has class extra bytes)
set -euo pipefail

program=${1:?usage: activation.sh PROGRAM SNAPSHOT}
snapshot=${2:?usage: activation.sh PROGRAM SNAPSHOT}

source "$(dirname "${BASH_SOURCE[0]}")/xsession.sh"

readonly class_data_title='Window Class Data'
readonly extra_title='Extra Class/Window Data'

windows_named() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true; }
count_named() { windows_named "$1" | grep -c . || true; }
focus() { xdotool getwindowfocus 2>/dev/null || true; }

# One window of this title is shown, and it has the keyboard.
one_has_focus() {
    local shown
    shown=$(windows_named "$1")
    [[ $(grep -c . <<<"$shown") == 1 && $(focus) == "$shown" ]]
}
none_named() { [[ $(count_named "$1") == 0 ]]; }

key() {
    xdotool key --clearmodifiers "$1"
    # Let the program handle it before the next look.
    sleep 0.3
}

start_restored_program "$program" --snapshot "$snapshot"
eval "$(xdotool getwindowgeometry --shell "$main_window" | sed 's/^/main_/')"
# twm gives the keyboard to the window under the pointer when the pointer enters it; out
# of the way, no new window gets the keyboard from twm.
xdotool mousemove $((screen_width - 1)) $((screen_height - 1))

key Return # the tree is empty: Enter lists the desktop
key space
wait_for 5000 one_has_focus "$class_data_title" ||
    fail "after Space, $(count_named "$class_data_title") class-data windows shown, focus on $(focus) (main window $main_window)"
echo "Space: the new class-data window has the keyboard"

key Return
wait_for 3000 none_named "$class_data_title" ||
    fail "Enter after Space left $(count_named "$class_data_title") class-data windows shown"
echo "Enter: closed it"
# twm gives the keyboard to no window when the active one goes (the pointer is over none):
# the window it was opened from takes it back.
wait_for 3000 main_has_focus || fail "after the class-data window closed the focus is on $(focus)"
echo "the main window has the keyboard again"

key space
wait_for 5000 one_has_focus "$class_data_title" || fail "no focused class-data window after a second Space"
class_data=$(windows_named "$class_data_title")
key Tab # from Close to the Show button of the class extra bytes
key Return
wait_for 5000 one_has_focus "$extra_title" ||
    fail "after Enter on Show, $(count_named "$extra_title") extra-data windows shown, focus on $(focus) (class-data window $class_data)"
echo "Enter on Show: the new extra-data window has the keyboard"

key Return
wait_for 3000 none_named "$extra_title" || fail "Enter did not close the extra-data window"
[[ $(count_named "$class_data_title") == 1 ]] || fail "the class-data window went with the extra-data window"
wait_for 3000 one_has_focus "$class_data_title" ||
    fail "after the extra-data window closed the focus is on $(focus), not the class-data window"
echo "the class-data window has the keyboard again"

# Held past the X server's repeat delay (660 ms), with the pointer over the main window, so
# that twm gives it the keyboard back whenever a window closes.
xdotool mousemove $((main_X + 40)) $((main_Y + 40))
xdotool windowactivate --sync "$main_window" 2>/dev/null || xdotool windowfocus --sync "$main_window"
sleep 0.3
xdotool keydown Return
sleep 1.5
xdotool keyup Return
sleep 0.5
shown=$(count_named "$class_data_title")
[[ $shown == 2 ]] || fail "Enter held in the tree left $shown class-data windows shown, not 2"
[[ $(xdotool getwindowname "$(focus)" 2>/dev/null) == "$class_data_title" ]] ||
    fail "after Enter held in the tree the focus is on $(focus), not the new class-data window"
echo "Enter held down: one class-data window opened and stayed"

kill -0 "$program_pid" 2>/dev/null || fail "the program ended"
echo "PASS"
