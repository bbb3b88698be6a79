#!/usr/bin/env bash
# Checks that own-display.sh hands on the signals that ask it to end: sent to the script's
# process while its program runs, SIGTERM, SIGHUP and SIGINT reach the program at once; the
# script then ends as the program ended (by the signal where the program takes none, with the
# program's exit status where it does), and its virtual display is gone. The program reads the
# script's input.
#
#   own-display-signals-test.sh OWN_DISPLAY_SCRIPT
#
# Without Xvfb the script runs its program on the display it was given: skipped (CTest's skip
# code 77).
set -u

if [ $# -ne 1 ]; then
    echo "usage: $0 <own-display.sh>" >&2
    exit 2
fi
script="$1"

if ! command -v Xvfb > /dev/null; then
    echo "Skipped: needs Xvfb"
    exit 77
fi

scratch=$(mktemp -d)
wrapper=""
trap 'rm -rf "$scratch"' EXIT
# Stopped (CTest's timeout): the wrapper and what it started go too.
trap '[ -n "$wrapper" ] && pkill -KILL -P "$wrapper"; [ -n "$wrapper" ] && kill -KILL "$wrapper" 2> /dev/null; exit 143' TERM

# The stand-in program: reads a line of its input, then tells its display, its process and
# the line (in the file $1) and waits; "plain" ($2) takes no signal, "handles" takes each and
# ends with status 7.
cat > "$scratch/stand-in" << 'STAND_IN'
#!/usr/bin/env bash
read -r line
if [ "$2" = handles ]; then
    sleep 1000 &
    trap 'kill $!; exit 7' TERM HUP INT
    echo "$DISPLAY $$ $line" > "$1.part" && mv "$1.part" "$1"
    wait
    exit 1
fi
echo "$DISPLAY $$ $line" > "$1.part" && mv "$1.part" "$1"
exec sleep 1000
STAND_IN
chmod +x "$scratch/stand-in"

# SIGINT ignored by whoever started this test stays ignored in what it starts: its case is
# left out then.
cases=("TERM plain 143" "HUP plain 129" "TERM handles 7" "HUP handles 7")
if (( (0x$(awk '/^SigIgn:/ { print $2 }' /proc/$$/status) & 2) == 0 )); then
    cases+=("INT plain 130")
else
    echo "SIGINT is ignored here: its case is left out."
fi

failures=0
fail() {
    echo "FAILED: $1"
    failures=$((failures + 1))
}

# Each case: the signal, the stand-in's kind, the script's exit status.
for case in "${cases[@]}"; do
    read -r signal kind expected <<< "$case"
    report="$scratch/report-$signal-$kind"
    # With SIGINT as a terminal's shell leaves it (bash ignores it in what it starts in the
    # background).
    (
        trap - INT
        exec env -u DISPLAY "$script" "$scratch/stand-in" "$report" "$kind"
    ) <<< "input-line" &
    wrapper=$!

    # Waits for the stand-in, or the script's end (CTest's timeout bounds a stand-in that
    # never starts).
    until [ -s "$report" ] || ! kill -0 "$wrapper" 2> /dev/null; do
        sleep 0.05
    done
    if [ ! -s "$report" ]; then
        wait "$wrapper"
        fail "$signal to a $kind program: the script ended with status $? before its program started"
        continue
    fi
    read -r display program line < "$report"
    number="${display#:}"
    server=$(pgrep -P "$wrapper" -x Xvfb)

    kill -s "$signal" "$wrapper"
    wait "$wrapper"
    status=$?
    wrapper=""

    [ "$status" -eq "$expected" ] || fail "$signal to a $kind program: the script ended with status $status, not $expected"
    [ "$line" = "input-line" ] || fail "$signal to a $kind program: the program read \"$line\", not the script's input"
    if kill -0 "$program" 2> /dev/null; then
        fail "$signal to a $kind program: the program still runs"
        kill -KILL "$program"
    fi
    { [ -n "$server" ] && ! kill -0 "$server" 2> /dev/null && [ ! -e "/tmp/.X11-unix/X$number" ]; } \
        || fail "$signal to a $kind program: the virtual display $display is left"
done

if [ "$failures" -gt 0 ]; then
    exit 1
fi
echo "Each signal reached the program, and the script ended as it did, leaving no display."
exit 0
