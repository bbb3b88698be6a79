#!/usr/bin/env bash
# Checks that a test which starts the real program fails on a sanitizer report in that program:
# runs the test's command with KGM_PLANT_SANITIZER_REPORT=FAULT, which makes the program of a
# sanitizer build commit that fault as it starts (tests/support/PlantedReports.cpp), and passes
# when the test fails and its output holds the report: the sanitizer's closing line
# "SUMMARY: SANITIZER: ..." and a frame of the planted fault.
#
#   planted-report-test.sh FAULT SANITIZER COMMAND [ARGUMENTS...]
#
# A leak is reported only by the leak check at a normal exit. Where a signal ended the program
# at once (standalone-starts.sh says "SIGTERM ended the program at once"), no check ran: a
# planted leak then cannot fail the test, and this check skips (77), saying so.
set -u

if [ $# -lt 3 ]; then
    echo "usage: $0 <fault> <sanitizer> <command> [arguments...]" >&2
    exit 2
fi
fault="$1"
sanitizer="$2"
shift 2

output=$(KGM_PLANT_SANITIZER_REPORT="$fault" "$@" 2>&1)
status=$?
echo "$output"
echo "---- the test above ended with status $status"

if [ "$fault" = leak ] && [ "$status" -eq 0 ] && grep -qF "SIGTERM ended the program at once" <<< "$output"; then
    echo "Skipped: SIGTERM ended the program before its leak check, so the planted leak was never looked for."
    exit 77
fi

if [ "$status" -eq 0 ] || [ "$status" -eq 77 ]; then
    echo "The test passed (or skipped) although the program reported: a planted $fault fault went unseen."
    exit 1
fi
if ! grep -qE "^SUMMARY: $sanitizer: " <<< "$output" || ! grep -qF "PlantedReports.cpp" <<< "$output"; then
    echo "The test failed, but its output shows no $sanitizer report of the planted $fault fault."
    exit 1
fi
echo "The test failed on the planted $fault fault's report, as it must."
exit 0
