#!/usr/bin/env bash
# Runs every test case of the given GoogleTest programs without a display, each in a process
# of its own as CTest runs them: none may crash or fail, and a test that needs a display must
# skip with the message that says so. Prints how many skipped for want of a display.
set -u

if [ $# -eq 0 ]; then
    echo "usage: $0 <test program>..." >&2
    exit 2
fi

log=$(mktemp -d)
trap 'rm -rf "$log"' EXIT

# One test case: its output goes to a file named after it; a line in "failed" when it did not
# end well.
run_one() {
    local program="$1" name="$2" out
    out="$log/$(basename "$program").$(printf '%s' "$name" | tr -c 'A-Za-z0-9._-' '_')"
    env -u DISPLAY -u WAYLAND_DISPLAY timeout 120 "$program" --gtest_filter="$name" > "$out" 2>&1
    local rc=$?
    if [ $rc -ne 0 ]; then
        echo "$program $name: exit code $rc" >> "$log/failed"
        tail -n 20 "$out" >> "$log/failed"
    fi
}
export -f run_one
export log

for program in "$@"; do
    # "Suite." lines, then "  Case  # GetParam() = ..." lines.
    "$program" --gtest_list_tests | awk '
        /^[^ ]/ { suite = $1; next }
        /^  /   { print suite $1 }' |
        while read -r name; do printf '%s\0%s\0' "$program" "$name"; done
done | xargs -0 -n 2 -P 3 bash -c 'run_one "$0" "$1"'

if [ -s "$log/failed" ]; then
    echo "Test cases that did not pass or skip without a display:"
    cat "$log/failed"
    exit 1
fi

total=$(find "$log" -type f | wc -l)
skipped=$(grep -l "needs a display" "$log"/* 2> /dev/null | wc -l)
echo "$total test cases passed or skipped without a display; $skipped skipped for want of one."
