#!/usr/bin/env bash
# Runs a test that starts a program of the project and fails it on every sanitizer report that
# a process below it writes, whatever the test itself concludes.
#
#   catch-sanitizer-reports.sh COMMAND [ARGUMENTS...]
#
# A test that starts the real program judges it by its window, its files and its exit status,
# and keeps its output to itself unless it fails. A sanitizer's report need not change any of
# them: a data race is reported and the program carries on, and a program that a signal ends
# (SIGTERM's default, SIGKILL) exits with the signal's status, not the sanitizer's, and never
# runs its leak check at exit. So each sanitizer runtime below this script writes its reports
# into a scratch folder of its own: log_path is added to ASAN_OPTIONS, UBSAN_OPTIONS,
# LSAN_OPTIONS and TSAN_OPTIONS, after what they hold, and a program's built-in options stay.
# A report is written there at the moment it is made, so that a program killed afterwards
# leaves it behind. When the command has ended, any report there is shown and fails the test
# (exit status 1), also when the command passed or skipped; otherwise the command's exit status
# is this script's. Without sanitizers nothing is written.
set -u

if [ $# -eq 0 ]; then
    echo "usage: $0 <command> [arguments...]" >&2
    exit 2
fi

reports=$(mktemp -d) || exit 1
trap 'rm -rf "$reports"' EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

# Each runtime writes to <log_path>.<process id>, opening the file with its first word.
for variable in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS TSAN_OPTIONS; do
    export "$variable=${!variable:+${!variable}:}log_path=$reports/report"
done

"$@"
status=$?

shopt -s nullglob
written=("$reports"/report.*)
if [ ${#written[@]} -eq 0 ]; then
    exit "$status"
fi

echo "A sanitizer reported in a process that this test started (the test itself ended with status $status):"
for report in "${written[@]}"; do
    echo "---- process ${report##*.}"
    cat "$report"
done
exit 1
