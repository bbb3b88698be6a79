#!/usr/bin/env bash
# Checks catch-sanitizer-reports.sh itself, over stand-ins for a test that starts a program: a
# report that a process below it writes into the log the options name fails the test whatever
# the test concludes (passed, skipped, failed, its program ended by SIGTERM after the report),
# the options given before stay, and without a report the test's own exit status stands.
#
#   catch-sanitizer-reports-test.sh CATCH_SANITIZER_REPORTS_SCRIPT
set -u

if [ $# -ne 1 ]; then
    echo "usage: $0 <catch-sanitizer-reports.sh>" >&2
    exit 2
fi
catcher="$1"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The stand-in for a program of a sanitizer build: with REPORT "yes" it writes a report where a
# runtime would (the last log_path of ASAN_OPTIONS, with its process number), then ends as END
# says: an exit status, or "sigterm" (killed by SIGTERM, as the start tests end the program).
cat > "$scratch/program" << 'PROGRAM'
#!/usr/bin/env bash
report="$1" end="$2"
if [ "$report" = yes ]; then
    log="${ASAN_OPTIONS##*log_path=}"
    log="${log%%:*}"
    printf 'SUMMARY: AddressSanitizer: 4096 byte(s) leaked in 1 allocation(s).\n' > "$log.$$"
fi
if [ "$end" = sigterm ]; then
    kill -TERM $$
fi
exit "$end"
PROGRAM
# The stand-in for a test: starts the program, which must see the options given before, and
# concludes with the program's status, passing a program ended by SIGTERM as the start test does.
cat > "$scratch/test" << 'TEST'
#!/usr/bin/env bash
case "$ASAN_OPTIONS:$UBSAN_OPTIONS:$LSAN_OPTIONS:$TSAN_OPTIONS" in
    given=1:*log_path=*:*log_path=*:*log_path=*:*log_path=*) ;;
    *) echo "options lost: $ASAN_OPTIONS"; exit 3 ;;
esac
"$(dirname "$0")/program" "$@"
status=$?
[ "$status" -eq 143 ] && exit 0
exit "$status"
TEST
chmod +x "$scratch/program" "$scratch/test"

# REPORT END EXPECTED (the catcher's exit status)
cases=(
    "yes 0 1"
    "yes 77 1"
    "yes 1 1"
    "yes sigterm 1"
    "no 0 0"
    "no 77 77"
    "no 1 1"
    "no sigterm 0"
)

failures=0
for case in "${cases[@]}"; do
    read -r report end expected <<< "$case"
    output=$(ASAN_OPTIONS=given=1 "$catcher" "$scratch/test" "$report" "$end" 2>&1)
    status=$?
    if [ "$status" -ne "$expected" ]; then
        echo "report $report, end $end: exit status $status, not $expected:"
        echo "$output" | sed 's/^/    /'
        failures=$((failures + 1))
    elif [ "$report" = yes ] && ! grep -q "^SUMMARY: AddressSanitizer" <<< "$output"; then
        echo "report $report, end $end: failed without showing the report:"
        echo "$output" | sed 's/^/    /'
        failures=$((failures + 1))
    fi
done

if [ "$failures" -ne 0 ]; then
    echo "$failures of ${#cases[@]} cases failed."
    exit 1
fi
echo "All ${#cases[@]} cases as expected."
