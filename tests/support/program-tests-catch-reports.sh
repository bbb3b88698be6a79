#!/usr/bin/env bash
# Checks that every CTest test whose command names the real program runs through
# catch-sanitizer-reports.sh (KGM_STARTS_THE_PROGRAM in tests/app/CMakeLists.txt), so that a
# sanitizer's report in that program fails it also where the test itself would not see it.
# Lists the tests that do not.
#
#   program-tests-catch-reports.sh CTEST BUILD_FOLDER PROGRAM CATCHER
set -u

if [ $# -ne 4 ]; then
    echo "usage: $0 <ctest> <build folder> <program> <catch-sanitizer-reports.sh>" >&2
    exit 2
fi
ctest="$1"
build="$2"
program="$3"
catcher="$4"

# One line "<number>: Test command: <command> <arguments>" per test, each argument but the
# command in double quotes.
if ! listing=$("$ctest" --test-dir "$build" --show-only -V 2>&1); then
    echo "CTest could not list the tests:"
    echo "$listing"
    exit 1
fi

# This check names the program too, and starts nothing.
commands=$(grep -E '^[0-9]+: Test command: ' <<< "$listing" | grep -v -F -- "$(basename "$0")")
starting=$(grep -F -- "$program" <<< "$commands")
if [ -z "$starting" ]; then
    echo "No test names the program $program:"
    echo "$listing" | head -n 40
    exit 1
fi

uncaught=$(grep -v -F -- "$catcher" <<< "$starting")
if [ -n "$uncaught" ]; then
    echo "These tests start the program without catch-sanitizer-reports.sh in front (put"
    echo "\${KGM_STARTS_THE_PROGRAM} in front of their command, as tests/app/CMakeLists.txt does):"
    echo "$uncaught"
    exit 1
fi
echo "$(wc -l <<< "$starting") tests start the program, each through catch-sanitizer-reports.sh."
exit 0
