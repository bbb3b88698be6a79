#!/usr/bin/env bash
# Runs a program under the window manager openbox, on the display it is given, with margins
# that openbox keeps free at the screen's top and bottom (as a desktop keeps its panels'
# room): the work area it publishes leaves them out, and it frames the windows.
#
#   with-openbox.sh TOP BOTTOM PROGRAM [ARGUMENTS...]
#
# Without openbox (./setup.sh installs it) or a display the program is skipped (CTest's skip
# code 77).
set -u

if [ $# -lt 3 ]; then
    echo "usage: $0 <top margin> <bottom margin> <program> [arguments...]" >&2
    exit 2
fi
top="$1"
bottom="$2"
shift 2

if ! command -v openbox > /dev/null; then
    echo "Skipped: needs the window manager openbox (./setup.sh installs it)"
    exit 77
fi
if [ -z "${DISPLAY:-}" ]; then
    echo "Skipped: needs a display: DISPLAY is not set (run under xvfb-run)"
    exit 77
fi

scratch=$(mktemp -d)
manager=""
cleanup() {
    if [ -n "$manager" ]; then
        kill "$manager" 2> /dev/null
        wait "$manager" 2> /dev/null
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

cat > "$scratch/rc.xml" << CONFIG
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <margins><top>$top</top><bottom>$bottom</bottom><left>0</left><right>0</right></margins>
  <desktops><number>1</number></desktops>
</openbox_config>
CONFIG

# openbox runs the startup command once it manages the screen and has published its work area.
# A loaded machine may take its time: this waits for that or for openbox's end, and CTest's
# timeout bounds an openbox that does neither.
HOME="$scratch" XDG_CONFIG_HOME="$scratch" openbox --config-file "$scratch/rc.xml" \
    --startup "touch $scratch/started" > "$scratch/openbox.log" 2>&1 &
manager=$!
until [ -e "$scratch/started" ]; do
    if ! kill -0 "$manager" 2> /dev/null; then
        echo "openbox ended at once:"
        cat "$scratch/openbox.log"
        exit 1
    fi
    sleep 0.05
done

"$@"
