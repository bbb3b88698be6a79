#!/usr/bin/env bash
# The standalone program starts (without a sound card, on the display it is given) and keeps
# running until it is told to quit.
#
#   standalone-starts.sh PROGRAM [--home-not-utf8]
#
# With --home-not-utf8, HOME holds bytes that are not UTF-8 (a folder in the scratch folder
# named by an overlong C0 80 and 200 letters), which the program counts as unset: it then
# reads and writes the framework's settings in the account's home from the password database.
# That file is put back as it was afterwards.
set -u
program="$1"
mode="${2:-}"

# Without a display the framework cannot open the window: skipped (CTest's skip code), not failed.
if [ -z "${DISPLAY:-}" ] || { command -v xdpyinfo > /dev/null && ! xdpyinfo > /dev/null 2>&1; }; then
    echo "Skipped: needs a display: DISPLAY is not set or does not answer (run under xvfb-run, as ./test.sh does)"
    exit 77
fi

home=$(mktemp -d)
program_home="$home"
cleanup() { rm -rf "$home"; }

if [ "$mode" = "--home-not-utf8" ]; then
    # Inside the scratch folder, so that what libraries write below HOME is removed with it.
    program_home="$home/"$'\xc0\x80'$(printf 'a%.0s' $(seq 1 200))
    account_home=$(getent passwd "$(id -u)" | cut -d: -f6)
    settings="$account_home/.config/NAM Kragmoor.settings"
    if [ -e "$settings" ]; then
        cp -p "$settings" "$home/settings.before"
        cleanup() { cp -p "$home/settings.before" "$settings"; rm -rf "$home"; }
    else
        cleanup() { rm -f "$settings"; rm -rf "$home"; }
    fi
fi
trap cleanup EXIT

HOME="$program_home" XDG_CONFIG_HOME="$home/.config" XDG_DOCUMENTS_DIR="$home/Documents" \
    XDG_DOWNLOAD_DIR="$home/Downloads" XDG_DESKTOP_DIR="$home/Desktop" \
    "$program" > "$home/output.log" 2>&1 &
pid=$!
sleep 6

if ! kill -0 "$pid" 2> /dev/null; then
    echo "The program ended by itself:"
    cat "$home/output.log"
    exit 1
fi

# It quits within moments; the 30 seconds allowed are for a machine busy with other work.
kill -TERM "$pid"
for _ in $(seq 1 300); do
    if ! kill -0 "$pid" 2> /dev/null; then
        wait "$pid"
        status=$?
        # SIGTERM's own end (143) or a clean one; anything else (a sanitizer's report) fails.
        if [ "$status" -ne 0 ] && [ "$status" -ne 143 ]; then
            echo "The program quit with status $status:"
            cat "$home/output.log"
            exit 1
        fi
        exit 0
    fi
    sleep 0.1
done

kill -KILL "$pid"
echo "The program did not quit on SIGTERM"
exit 1
