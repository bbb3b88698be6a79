#!/usr/bin/env bash
# Runs a test program on a virtual display of its own.
#
#   own-display.sh [--screen WIDTHxHEIGHT] PROGRAM [ARGUMENTS...]
#
# The screen is 1600x1000 pixels unless --screen names another size (a laptop's 1366x768,
# a netbook's 1024x600), always 24 bits deep.
#
# CTest runs many window tests side by side. On one shared display, a window that another test
# brings to the front takes the keyboard focus, and the framework closes an open popup menu as
# soon as its program loses the focus: a test reading that menu then finds nothing. A display
# per test process keeps the tests apart (focus, pointer and windows alike).
#
# Listing the test cases needs no display; without Xvfb the program runs on the display it was
# given, as before.
#
# A free number is not guessed from the lock files, as `xvfb-run -a` does: two runs side by side
# may guess the same one, and the loser's program then reaches the winner's server without its
# cookie. Here the server takes the number only if no other holds it, and tells this script
# (-displayfd) once it accepts clients; a number taken meanwhile makes it end, and the next is
# tried.
set -u

usage() {
    echo "usage: $0 [--screen WIDTHxHEIGHT] <program> [arguments...]" >&2
    exit 2
}

screen=1600x1000
if [ "${1:-}" = "--screen" ]; then
    screen="${2:-}"
    shift 2 || usage
fi
if ! [[ "$screen" =~ ^[1-9][0-9]{1,4}x[1-9][0-9]{1,4}$ ]] || [ $# -eq 0 ]; then
    usage
fi

for argument in "$@"; do
    if [ "$argument" = "--gtest_list_tests" ]; then
        exec "$@"
    fi
done

if ! command -v Xvfb > /dev/null; then
    exec "$@"
fi

scratch=$(mktemp -d)
server=""
cleanup() {
    if [ -n "$server" ]; then
        kill "$server" 2> /dev/null
        wait "$server" 2> /dev/null
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

# Starts a server on display $1 and sets `number` once it accepts clients; leaves it empty when
# the number was taken (the server then ends at once). A loaded machine may take its time to
# start a server: this waits for one or the other, and CTest's timeout bounds a server that
# does neither.
start_server() {
    number=""
    : > "$scratch/display"
    Xvfb ":$1" -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp -noreset 3> "$scratch/display" 2> "$scratch/server.log" &
    server=$!
    while :; do
        # The number and its newline come in one write.
        if [ -s "$scratch/display" ]; then
            number=$(tr -dc '0-9' < "$scratch/display")
            return
        fi
        if ! kill -0 "$server" 2> /dev/null; then
            wait "$server" 2> /dev/null
            server=""
            return
        fi
        sleep 0.05
    done
}

# Numbers from 200 up, away from :0, which the framework opens when DISPLAY is unset (a test
# run without a display must not find another test's server there). Servers started side by
# side may try the same number: the loser tries the next.
number=""
candidate=$((200 + RANDOM % 700))
for _ in $(seq 1 20); do
    if [ ! -e "/tmp/.X$candidate-lock" ]; then
        start_server "$candidate"
        [ -n "$number" ] && break
    fi
    candidate=$((candidate + 1))
done

if [ -z "$number" ]; then
    echo "own-display.sh: Xvfb did not start:" >&2
    cat "$scratch/server.log" >&2
    exit 1
fi

# The program runs as a child that this script waits for, so that a signal that asks this script
# to end (a service manager's or a script's SIGTERM, SIGHUP, SIGINT) is handed on to it at
# once: bash would run a trap only after a child in the foreground had ended. The program then
# ends as it does when signalled itself, and the server goes after it. It keeps this script's
# input, and SIGINT and SIGQUIT as they came (bash ignores them in a child it does not wait for
# in the foreground); a signal ignored when this script started stays ignored.
child=""
handed=""
hand_on() {
    handed="$1"
    if [ -n "$child" ]; then
        kill -s "$1" "$child" 2> /dev/null
    fi
}
trap 'hand_on TERM' TERM
trap 'hand_on HUP' HUP
trap 'hand_on INT' INT
(
    trap - INT QUIT
    DISPLAY=":$number" exec "$@"
) 0<&0 &
child=$!
# One that came before the child's number was known.
if [ -n "$handed" ]; then
    hand_on "$handed"
fi

# A trap cuts a wait short: this waits again until the program has ended. Its status is asked
# for once it has (bash keeps it): a cut wait's own status is the signal's.
while kill -0 "$child" 2> /dev/null; do
    wait "$child"
done
wait "$child"
status=$?
child=""

# A program that a signal handed on ended (it took no handler for it) ends this script by the
# same signal, once the server is gone, as it would have ended a caller that sent it directly.
if [ -n "$handed" ] && [ "$status" -eq $((128 + $(kill -l "$handed"))) ]; then
    cleanup
    trap - EXIT "$handed"
    kill -s "$handed" $$
fi
exit "$status"
