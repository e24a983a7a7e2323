#!/usr/bin/env bash
# Every command line that the README and the man page show runs as shown: each `quarrow ...`
# line of their examples, the README's snapshot example saved as it stands, and the
# README's screenshot commands and scripts. Each documented line has its row below, which runs it in a
# folder of the test's own (the files it names made there first) on an X server of the
# test's own; a documented line without a row fails the test, so a new example gets one.
# Windows shown are ended once painted (QUARROW_EXIT_AFTER_SPLASH_PAINT). The display name
# ":1" of an example stands for the test's own server. Screenshots go to the test's folder,
# never over the repository's pictures.
#
# Arguments: SOURCE_DIR BUILD_DIR WINE_PREFIX
set -euo pipefail
shopt -s extglob

source_dir=$1
build_dir=$2
wine_prefix=$3
source "$source_dir/tests/e2e/xsession.sh"

export PATH=$build_dir/shell:$PATH # `quarrow` is the program under test
export QT_QPA_PLATFORM=xcb
export XDG_STATE_HOME=$work/state XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$work/runtime"
examples=$work/examples
mkdir "$examples"
cd "$examples"
start_x_server

agent=$build_dir/agent/quarrow-agent.exe
have_wine=false
if command -v wine >/dev/null && [[ -f $agent ]]; then
    have_wine=true
    export WINEPREFIX=$wine_prefix
fi

# The README's snapshot example, as it stands.
sed -n '/^```json$/,/^```$/p' "$source_dir/README.md" | sed '1d;$d' >example.json
[[ -s example.json ]] || fail "the README has no snapshot example"
cp example.json my-desktop.json

# Runs the command; its status must be one of STATUSES (a list such as "0" or "0 1"). A
# command that hangs is ended after two minutes (status 124, or 137 when it had to be killed).
expect() {
    local statuses=$1
    shift
    local status=0
    timeout -k 10 120 "$@" >"$work/out" 2>"$work/err" || status=$?
    [[ " $statuses " == *" $status "* ]] ||
        fail "'$*' exited with status $status, not $statuses: $(head -c 2000 "$work/err")"
}

# The main window comes up and paints.
shows_window() {
    expect 0 env QUARROW_EXIT_AFTER_SPLASH_PAINT=1 "$@"
    [[ $(cat "$work/out") == painted ]] || fail "'$*' painted no window: $(cat "$work/err")"
}

lists() {
    expect 0 "$@"
    [[ -s $work/out ]] || fail "'$*' listed nothing"
}

records() {
    local file=${*: -1}
    rm -f "$file"
    expect 0 "$@"
    [[ -s $file ]] || fail "'$*' wrote no $file"
    expect 0 quarrow --snapshot "$file" --list
}

on_wine() {
    if $have_wine; then
        "$@"
    else
        echo "not run without Wine and the agent: $*"
    fi
}

# An xterm of the test's own for the --id examples, started the first time one runs.
start_xterm() {
    if [[ -z ${xterm_started:-} ]]; then
        xterm -e sleep 600 >/dev/null 2>&1 &
        pids+=($!)
        xterm_started=1
        wait_for 10000 bash -c '[[ -n $(xdotool search --class xterm 2>/dev/null) ]]' ||
            fail "the xterm for the --id examples did not come up"
    fi
}

# The accessibility examples run in an accessibility session of the test's own: a session
# bus, the accessibility bus it starts, and a GTK dialog to be listed.
atspi_started=false
in_atspi() {
    if ! $atspi_started; then
        atspi_started=true
        local address pid
        read -r address pid < <(dbus-daemon --session --fork --print-address=1 --print-pid=1 |
            paste -s -d ' ')
        pids+=("$pid")
        export DBUS_SESSION_BUS_ADDRESS=$address
        /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
        pids+=($!)
        zenity --info --title "Documented dialog" --text "Listed" >/dev/null 2>&1 &
        pids+=($!)
        dialog_listed() { quarrow --atspi --list 2>/dev/null | grep -q '^Documented dialog'; }
        wait_for 15000 dialog_listed || fail "no accessibility session for the --atspi examples"
    fi
    "$@"
}

run_example() {
    local line=$1
    case $line in
    "quarrow" | "quarrow --x11") shows_window $line ;;
    "quarrow -platform offscreen") shows_window env -u DISPLAY $line ;;
    "quarrow --x11[=NAME]") shows_window quarrow --x11 && shows_window quarrow "--x11=$DISPLAY" ;;
    "quarrow --x11=:1" | "quarrow --x11 :1") shows_window ${line/:1/$DISPLAY} ;;
    "quarrow --snapshot FILE") shows_window quarrow --snapshot example.json ;;
    "quarrow --snapshot desk.json")
        [[ -f desk.json ]] || records quarrow --record desk.json
        shows_window $line ;;
    "quarrow --snapshot desktop.json")
        if $have_wine; then
            expect 0 wine "$agent" --record desktop.json
        else
            records quarrow --record desktop.json
        fi
        shows_window $line ;;
    "quarrow --list" | "quarrow --x11 --list") lists $line ;;
    "quarrow --x11 --list --tree" | "quarrow --x11 --list --tree --json") lists $line ;;
    "quarrow --x11 --id ID" | "quarrow --x11 --id 0x800017 --json")
        start_xterm
        lists ${line/@(ID|0x800017)/$(xdotool search --class xterm | head -n 1)} ;;
    'quarrow --x11 --id "$(xdotool search --class xterm | head -n 1)"')
        start_xterm
        lists bash -c "$line" ;;
    "quarrow --snapshot FILE --list") lists quarrow --snapshot example.json --list ;;
    "quarrow --snapshot my-desktop.json --list") lists $line ;;
    "quarrow --record FILE") records quarrow --record recorded.json ;;
    "quarrow --snapshot IN --record OUT") records quarrow --snapshot example.json --record out.json ;;
    "quarrow --x11 --record FILE") records quarrow --x11 --record x11.json ;;
    "quarrow --record desk.json" | "quarrow --x11 --record "*.json) records $line ;;
    "quarrow --wine [--list]") on_wine shows_window quarrow --wine && on_wine lists quarrow --wine --list ;;
    "quarrow --wine") on_wine shows_window $line ;;
    "quarrow --wine --list") on_wine lists $line ;;
    "quarrow --diff OLD NEW" | "quarrow --diff OLD NEW --json" | "quarrow --diff OLD NEW --all")
        [[ -f recorded.json ]] || records quarrow --record recorded.json
        expect 1 ${line/OLD NEW/example.json recorded.json}
        [[ -s $work/out ]] || fail "'$line' printed no difference" ;;
    "quarrow --diff before.json after.json")
        [[ -f before.json && -f after.json ]] || fail "'$line' ran before its recordings"
        expect "0 1" $line ;;
    "quarrow --diff tests/windows-expected.json build/windows-now.json")
        mkdir -p tests build
        cp example.json tests/windows-expected.json
        records quarrow --record build/windows-now.json
        expect 1 $line ;;
    "quarrow --help" | "quarrow --version") lists $line ;;
    # Ctrl+C after a second; a watch still running ten seconds later is killed (status 137).
    "quarrow --x11 --watch root") expect 0 timeout -k 10 --preserve-status -s INT 1 $line ;;
    "quarrow --atspi") in_atspi shows_window $line ;;
    "quarrow --atspi --list") in_atspi lists $line ;;
    "quarrow --atspi --record a.json") in_atspi records $line ;;
    *) fail "the README or the man page shows '$line', which this test does not run" ;;
    esac
}

# Their own order: the man page records before.json and after.json before comparing them.
mapfile -t lines < <(
    grep -E '^    quarrow( |$)' "$source_dir/README.md" | sed -E 's/^    //; s/ {2,}#.*$//; s/ +$//'
    sed -n '/^\.EX$/,/^\.EE$/p' "$source_dir/packaging/quarrow.1.in" | grep -E '^quarrow( |$)' |
        sed 's/\\-/-/g'
)
[[ ${#lines[@]} -gt 20 ]] || fail "found only ${#lines[@]} documented command lines"
for line in "${lines[@]}"; do
    run_example "$line"
done

# The README's snapshot example opens, and lists as written.
expected=$(printf 'Untitled - Notepad\t1234\n  { ClassName: Edit }\t1240')
expect 0 quarrow --snapshot example.json --list
[[ $(cat "$work/out") == "$expected" ]] || fail "the README's snapshot example lists as: $(cat "$work/out")"

# The README's screenshot commands, into a folder of the test's own.
before=$(cd "$source_dir" && sha256sum docs/*.png)
mapfile -t shots < <(grep -oE '`QUARROW_SCREENSHOT_DIR=docs [^`]*`' "$source_dir/README.md" | tr -d '`')
[[ ${#shots[@]} -gt 0 ]] || fail "the README shows no screenshot command"
for shot in "${shots[@]}"; do
    rm -rf "$work/shots" && mkdir "$work/shots"
    command=${shot/QUARROW_SCREENSHOT_DIR=docs/QUARROW_SCREENSHOT_DIR=$work/shots}
    command=${command//build\/default/$build_dir}
    # shellcheck disable=SC2086 # the command is the README's words
    expect 0 env $command
    compgen -G "$work/shots/*.png" >/dev/null || fail "'$shot' wrote no picture"
done
# The screenshot scripts it names, into that folder too (the one of Wine where Wine is).
mapfile -t scripts < <(grep -oE '`docs/[a-z0-9-]+\.sh`' "$source_dir/README.md" | tr -d '`' | sort -u)
[[ ${#scripts[@]} -gt 0 ]] || fail "the README names no screenshot script"
for script in "${scripts[@]}"; do
    if [[ $script == *wine* ]] && ! $have_wine; then
        echo "not run without Wine and the agent: $script"
        continue
    fi
    rm -rf "$work/shots" && mkdir "$work/shots"
    # Each starts an X server of its own.
    expect 0 env -u DISPLAY QUARROW_SCREENSHOT_DIR="$work/shots" bash "$source_dir/$script" "$build_dir"
    compgen -G "$work/shots/*.png" >/dev/null || fail "$script wrote no picture"
done
after=$(cd "$source_dir" && sha256sum docs/*.png)
[[ $before == "$after" ]] || fail "a screenshot command changed the repository's pictures"
echo "every documented example ran as shown (${#lines[@]} command lines, ${#shots[@]} screenshot" \
    "commands, ${#scripts[@]} screenshot scripts)"
