# Sourced by scripts that run the program on a real X server of their own: an Xvfb on a
# free display and twm, both stopped (with the program) when the script exits, on failure
# too; and small readers of what the X server knows about a window.
#
# After `source xsession.sh`: start_x_server; start_window_manager; start_program PROGRAM ARGS.

readonly screen_width=1024 screen_height=768
# The main window's caption names the version of project(), which CTest passes on.
readonly main_title="Quarrow  V${QUARROW_VERSION:?the program version, set by CTest}"

work=$(mktemp -d)
pids=()
running() { [[ $(ps -o stat= -p "$1" 2>/dev/null) == [^Z]* ]]; }
cleanup() {
    local pid
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    # What has not ended five seconds later is killed, so that a hung process cannot hold
    # the test past its end.
    local deadline=$(($(date +%s%3N) + 5000))
    for pid in "${pids[@]}"; do
        while running "$pid" && (($(date +%s%3N) < deadline)); do
            sleep 0.05
        done
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    if [[ -s $work/program.log ]]; then
        echo "--- program output" >&2
        cat "$work/program.log" >&2
    fi
    exit 1
}

now_ms() { date +%s%3N; }

# Runs a test command every 50 ms until it succeeds or the time (ms) is up.
wait_for() {
    local timeout_ms=$1
    shift
    local deadline=$(($(now_ms) + timeout_ms))
    until "$@"; do
        (($(now_ms) < deadline)) || return 1
        sleep 0.05
    done
}

start_x_server() {
    local fifo=$work/displayfd
    mkfifo "$fifo"
    # -noreset: a server that resets when its last client leaves (an xwininfo that looked)
    # refuses the next one for a moment, twm among them.
    Xvfb -displayfd 3 -screen 0 "${screen_width}x${screen_height}x24" -nolisten tcp -noreset \
        3>"$fifo" >"$work/xvfb.log" 2>&1 &
    pids+=($!)
    local number
    read -r -t 20 number <"$fifo" || fail "Xvfb did not report its display"
    export DISPLAY=:$number
}

root_has_children() {
    (($(xwininfo -root -children 2>/dev/null | awk '/children[:.]/ { print $1 }') > 0))
}

start_window_manager() {
    # Xvfb has only its built-in core fonts, so twm is told to use them.
    cat >"$work/twmrc" <<'EOF'
RandomPlacement
NoGrabServer
TitleFont "fixed"
ResizeFont "fixed"
MenuFont "fixed"
IconFont "fixed"
IconManagerFont "fixed"
EOF
    LC_ALL=C twm -f "$work/twmrc" >"$work/twm.log" 2>&1 &
    pids+=($!)
    # twm makes its own windows once it manages the screen.
    wait_for 10000 root_has_children || fail "twm did not start"
    kill -0 "${pids[-1]}" 2>/dev/null || fail "twm exited: $(cat "$work/twm.log")"
}

# --- facts about one window, read from the X server

window_info() { xwininfo -id "$1" 2>/dev/null; }
info_field() { awk -F': *' -v key="$2" '$1 ~ key { print $2; exit }' <<<"$1"; }
is_viewable() { [[ $(info_field "$(window_info "$1")" 'Map State') == IsViewable ]]; }
wm_state() { xprop -id "$1" WM_STATE 2>/dev/null | awk '/window state:/ { print $3 }'; }

find_main_window() {
    main_window=$(xdotool search --name "^${main_title}\$" 2>/dev/null | head -n 1)
    [[ -n $main_window ]]
}

start_program() {
    "$@" >"$work/program.log" 2>&1 &
    program_pid=$!
    pids+=("$program_pid")
}

main_is() { [[ $(wm_state "$main_window") == "$1" ]]; }
main_has_focus() { [[ $(xdotool getwindowfocus 2>/dev/null) == "$main_window" ]]; }

# Starts the program on its own X server and window manager, and waits until its main
# window is restored and has the focus, as a user finds it after the splash.
start_restored_program() {
    start_x_server
    start_window_manager
    QT_QPA_PLATFORM=xcb start_program "$@"
    wait_for 15000 find_main_window || fail "no main window"
    wait_for 8000 main_is Normal || fail "main window not restored"
    wait_for 2000 main_has_focus || fail "main window has no focus"
}

# Saves a window with its window manager's frame as a PNG.
grab_with_frame() {
    local frame
    frame=$(xwininfo -id "$1" -children | awk '/Parent window id/ { print $4 }')
    "$build/tests/quarrow_grab" "$frame" "$2"
    echo "wrote $2"
}

# --- the main window, as the screenshot scripts drive it

# Starts the program on this X server, waits until its main window is restored and moves
# its frame to X Y: show_main_window X Y PROGRAM ARGS...
show_main_window() {
    local x=$1 y=$2 frame
    shift 2
    QT_QPA_PLATFORM=xcb start_program "$@"
    wait_for 15000 find_main_window || fail "no main window"
    wait_for 8000 main_is Normal || fail "main window not restored"
    frame=$(xwininfo -id "$main_window" -children | awk '/Parent window id/ { print $4 }')
    xdotool windowmove "$frame" "$x" "$y"
    sleep 0.3
}

# Where the top-level entry whose text is NAME comes (1, 2, ...) in a --list LISTING:
# entry_of NAME LISTING.
entry_of() { awk -v name="$1" '/^[^ ]/ { ++n } $0 ~ "^" name "\t" { print n; exit }' <<<"$2"; }

# Presses Children; the click takes the focus to the button, and Collapse and then the tree
# come next in the tab order.
click_children() {
    xdotool mousemove --window "$main_window" 220 44 click 1
    sleep 0.5
    xdotool key --window "$main_window" Tab Tab
}

# Enter on the empty tree lists the windows with the first entry selected; the cursor goes
# down to the ENTRY-th: select_entry ENTRY.
select_entry() {
    local i
    xdotool key --window "$main_window" Return
    sleep 0.5
    for ((i = 1; i < $1; ++i)); do
        xdotool key --window "$main_window" Down
    done
}

# The ENTRY-th top-level entry selected, Children adds its children: open_children_of ENTRY.
open_children_of() {
    select_entry "$1"
    click_children
    sleep 0.5
}
