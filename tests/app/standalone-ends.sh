#!/usr/bin/env bash
# The standalone program keeps what the player changed in a run however it is ended: it starts
# on the display it is given (without a sound card, with no settings file), the Input knob is
# turned and the window dragged elsewhere, and then it is ended in one way:
#
#   standalone-ends.sh PROGRAM DRIVER close|sigint|sigterm|sighup|two-signals|display-gone|close-display-gone|wrapped-sigterm|wrapped-sighup [OPEN]
#
#   close               its close button
#   sigint              Ctrl+C in the terminal that started it
#   sigterm             a logout or `kill`
#   sighup              the terminal that started it closed
#   two-signals         SIGTERM and at once SIGINT, the second while it may be closing
#   display-gone        its X server ends while the window shows
#   close-display-gone  its close button, and its X server ends as soon as the window is gone,
#                       while the program may still be writing
#   wrapped-sigterm     SIGTERM to the process of ./run.sh, which runs it without a display
#                       under a virtual one of its own (own-display.sh) and hands the signal on
#   wrapped-sighup      SIGHUP to that process
#
# With OPEN, the program has that open as it is ended:
#
#   menu                its Options menu
#   dialog              its audio settings dialog
#   chooser             its save chooser
#   alert               the alert that its settings file was damaged, which it opens as it
#                       starts on a damaged file: the knob is not turned nor the window moved
#                       (the alert holds them), and the window's place is where it opened
#
# (Under a window manager, the display-gone form with or without OPEN is a logout.)
#
# Afterwards its settings file must hold the turned knob in the state, the window's new place,
# the audio setup and the mute. The exit status is 0 for each end that was asked for, and 1
# when the display went away while the window showed. DRIVER is standalone_driver, which turns
# the knob, drags and closes the window as a player would and reads the settings file.
#
# The display-gone forms end the X server, so they run only on a virtual display that
# own-display.sh started for this script, and skip on any other. The wrapped forms start the
# program as ./run.sh does without a display, whatever display this script has, and its
# virtual display must be gone once the wrapper has ended.
set -u
program=$(realpath "$1")
driver=$(realpath "$2")
ending="${3:-}"
open_first="${4:-}"

case "$ending" in
    close | sigint | sigterm | sighup | two-signals | display-gone | close-display-gone) ;;
    wrapped-sigterm | wrapped-sighup) ;;
    *) echo "Unknown way of ending: $ending"; exit 2 ;;
esac
case "$open_first" in
    "" | menu | dialog | chooser | alert) ;;
    *) echo "Unknown thing to open: $open_first"; exit 2 ;;
esac

wrapped=""
if [[ "$ending" == wrapped-* ]]; then
    wrapped=$(realpath "$(dirname "$0")/../support/own-display.sh")
    if ! command -v Xvfb > /dev/null; then
        echo "Skipped: needs Xvfb for the virtual display of ./run.sh (./setup.sh installs it)"
        exit 77
    fi
# Without a display the framework cannot open the window: skipped (CTest's skip code), not failed.
elif [ -z "${DISPLAY:-}" ] || { command -v xdpyinfo > /dev/null && ! xdpyinfo > /dev/null 2>&1; }; then
    echo "Skipped: needs a display: DISPLAY is not set or does not answer (run under own-display.sh, as CTest does)"
    exit 77
fi

# The X server of this display, when own-display.sh started it for this script: a child of
# one of this script's forebears (own-display.sh, perhaps behind a wrapper) that serves the
# display's number.
own_server() {
    local number="${DISPLAY#:}"
    number="${number%%.*}"
    local forebear="$PPID" server
    for _ in 1 2 3 4; do
        for server in $(pgrep -P "$forebear" -x Xvfb); do
            if tr '\0' ' ' < "/proc/$server/cmdline" 2> /dev/null | grep -qE "^Xvfb :$number "; then
                echo "$server"
                return 0
            fi
        done
        forebear=$(ps -o ppid= -p "$forebear" 2> /dev/null | tr -d ' ')
        [ -n "$forebear" ] && [ "$forebear" -gt 1 ] || return 1
    done
    return 1
}

server=""
if [ "$ending" = display-gone ] || [ "$ending" = close-display-gone ]; then
    if ! server=$(own_server); then
        echo "Skipped: ends the X server, so it needs a virtual display of its own (run under own-display.sh, as CTest does)"
        exit 77
    fi
fi

home=$(mktemp -d)
pid=""
trap 'rm -rf "$home"' EXIT
# Stopped (CTest's timeout): the program goes too (and a wrapper's children).
trap '[ -n "$pid" ] && pkill -KILL -P "$pid"; [ -n "$pid" ] && kill -KILL "$pid" 2> /dev/null; exit 143' TERM
trap '[ -n "$pid" ] && pkill -KILL -P "$pid"; [ -n "$pid" ] && kill -KILL "$pid" 2> /dev/null; exit 130' INT

settings_file="$home/.config/NAM Kragmoor.settings"
variables=(HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DOCUMENTS_DIR="$home/Documents"
           XDG_DOWNLOAD_DIR="$home/Downloads" XDG_DESKTOP_DIR="$home/Desktop" LANGUAGE=en)
mkdir "$home/working"
if [ "$open_first" = alert ]; then
    mkdir -p "$home/.config"
    echo "no settings" > "$settings_file"
fi
if [ -n "$wrapped" ]; then
    # pid is the wrapper's, as a service manager or a script knows it.
    (cd "$home/working" && exec env -u DISPLAY "${variables[@]}" "$wrapped" "$program") > "$home/output.log" 2>&1 &
else
    (cd "$home/working" && exec env "${variables[@]}" "$program") > "$home/output.log" 2>&1 &
fi
pid=$!

failed() {
    echo "$1"
    echo "The program's output:"
    cat "$home/output.log"
    exit 1
}

# True while the program's window is on the display; the program ending by itself fails.
window_shows() {
    if ! kill -0 "$pid" 2> /dev/null; then
        failed "The program ended by itself before $1."
    fi
    xwininfo -root -tree 2> /dev/null | grep -qF '"NAM Kragmoor"'
}

# The wrapper's virtual display: the server it started, which serves the window once it shows
# (one that lost its number to another ends, and the wrapper starts the next).
wrapper_display() {
    server=$(pgrep -P "$pid" -x Xvfb | head -n 1)
    [ -n "$server" ] || return 1
    local number
    number=$(tr '\0' ' ' < "/proc/$server/cmdline" 2> /dev/null | grep -oE '^Xvfb :[0-9]+ ' | tr -dc '0-9')
    [ -n "$number" ] || return 1
    export DISPLAY=":$number"
}

# A loaded machine may take its time to start the program; CTest's timeout bounds one that
# never shows its window.
until { [ -z "$wrapped" ] || wrapper_display; } && window_shows "it showed its window"; do
    sleep 0.2
done

# The player's changes: the state (the Input knob) and the window's place.
turned_input='input=[1-9][0-9.]*'
if [ "$open_first" = alert ]; then
    "$driver" open alert > /dev/null || failed "The alert of the damaged settings did not show."
    place=$("$driver" place) || failed "The window's place could not be read."
    turned_input='input=-?[0-9.]+'
    echo "The alert shows, the window is at $place; the program is ended: $ending."
else
    "$driver" turn-knob || failed "The knob could not be turned."
    # Up and left, or where a window manager placed it at the screen's edge, away from it.
    start=$("$driver" place) || failed "The window's place could not be read."
    read -r start_x start_y <<< "$start"
    place=$("$driver" move-window $((start_x < 100 ? 100 : -100)) $((start_y < 40 ? 40 : -40))) || failed "The window could not be moved."
    if [ -n "$open_first" ]; then
        "$driver" open "$open_first" || failed "The $open_first could not be opened."
    fi
    echo "The knob is turned and the window moved to $place${open_first:+, with the $open_first open}; the program is ended: $ending."
fi
read -r window_x window_y <<< "$place"

expected_status=0
case "$ending" in
    close) "$driver" close || failed "The close button could not be clicked." ;;
    sigint) kill -INT "$pid" ;;
    sigterm | wrapped-sigterm) kill -TERM "$pid" ;;
    sighup | wrapped-sighup) kill -HUP "$pid" ;;
    two-signals) kill -TERM "$pid"; kill -INT "$pid" ;;
    display-gone)
        kill -TERM "$server"
        expected_status=1
        ;;
    close-display-gone)
        "$driver" close || failed "The close button could not be clicked."
        # The window goes out of sight as the program begins to end, before it writes.
        while kill -0 "$pid" 2> /dev/null && xwininfo -root -tree 2> /dev/null | grep -qF '"NAM Kragmoor"'; do
            sleep 0.05
        done
        kill -TERM "$server"
        ;;
esac

# CTest's timeout bounds a program that does not end.
wait "$pid"
status=$?
pid=""
if [ "$status" -ne "$expected_status" ]; then
    failed "The program ended with status $status, not $expected_status."
fi

# The wrapper ends its server once the program has ended.
if [ -n "$wrapped" ] && { kill -0 "$server" 2> /dev/null || [ -e "/tmp/.X11-unix/X${DISPLAY#:}" ]; }; then
    failed "The wrapper left its virtual display $DISPLAY behind."
fi

[ -f "$settings_file" ] || failed "The program wrote no settings file."
kept=$("$driver" read-settings "$settings_file") || failed "The settings file cannot be read."

expect_kept() {
    grep -qxE "$1" <<< "$kept" || failed "The settings file does not keep $2 (it keeps: $(tr '\n' ' ' <<< "$kept"))."
}

# The knob starts at 0 dB and was turned up.
expect_kept "$turned_input" "the turned knob"
expect_kept "windowX=$window_x" "the window's place"
expect_kept "windowY=$window_y" "the window's place"
expect_kept 'audioSetup=yes' "the audio setup"
expect_kept 'shouldMuteInput=[01]' "the input's mute"

# Written whole beside it first, then renamed: nothing is left beside it.
leftovers=$(find "$home/.config" -name '*.part' | head -n 1)
[ -z "$leftovers" ] || failed "A part of a write was left: $leftovers"

echo "The program ended with status $status and kept: $(tr '\n' ' ' <<< "$kept")"
exit 0
