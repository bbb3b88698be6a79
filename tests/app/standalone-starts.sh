#!/usr/bin/env bash
# The standalone program starts (without a sound card, on the display it is given) and keeps
# running until it is told to quit.
set -u
program="$1"

# Without a display the framework cannot open the window: skipped (CTest's skip code), not failed.
if [ -z "${DISPLAY:-}" ] || { command -v xdpyinfo > /dev/null && ! xdpyinfo > /dev/null 2>&1; }; then
    echo "Skipped: needs a display: DISPLAY is not set or does not answer (run under xvfb-run, as ./test.sh does)"
    exit 77
fi

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

HOME="$home" XDG_CONFIG_HOME="$home/.config" "$program" > "$home/output.log" 2>&1 &
pid=$!
sleep 6

if ! kill -0 "$pid" 2> /dev/null; then
    echo "The program ended by itself:"
    cat "$home/output.log"
    exit 1
fi

kill -TERM "$pid"
for _ in $(seq 1 50); do
    kill -0 "$pid" 2> /dev/null || exit 0
    sleep 0.1
done

kill -KILL "$pid"
echo "The program did not quit on SIGTERM"
exit 1
