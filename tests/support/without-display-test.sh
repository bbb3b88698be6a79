#!/usr/bin/env bash
# Checks without-display.sh itself: over small stand-ins for a GoogleTest program, it fails
# whatever no case explains (an exit status other than 0 and 77 with no failed case, a
# sanitizer's report at exit or in a case that passes alone) and passes what the cases
# explain (a case that fails only beside others, a crash without a report that passes alone,
# a program whose cases all skip).
#
#   without-display-test.sh WITHOUT_DISPLAY_SCRIPT
set -u

if [ $# -ne 1 ]; then
    echo "usage: $0 <without-display.sh>" >&2
    exit 2
fi
script="$1"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# fake NAME TOGETHER [END [STATUS [ALONE]]]: writes a stand-in program with the cases Fake.One,
# Fake.Two and Fake.Three. TOGETHER gives what each case does when the cases share a process
# (pass, fail, skip; asan: a sanitizer's report stops the process within the case; segv: the
# process ends within the case without a report); END "leak" adds a leak report after the last
# case; STATUS, when given, is the exit status of a process of several cases. ALONE is what
# every case does in a process of its own (pass by default).
fake() {
    local program="$scratch/$1"
    cat > "$program" << FAKE
#!/usr/bin/env bash
names=(Fake.One Fake.Two Fake.Three)
together=($2)
end="${3:-}"
status="${4:-}"
alone="${5:-pass}"
FAKE
    cat >> "$program" << 'FAKE'
filter="*"
for argument in "$@"; do
    case "$argument" in
        --gtest_list_tests) printf 'Fake.\n  One\n  Two\n  Three\n'; exit 0 ;;
        --gtest_filter=*) filter="${argument#--gtest_filter=}" ;;
    esac
done

failed=0 passed=0
run_case() {
    echo "[ RUN      ] $1"
    case "$2" in
        pass) echo "[       OK ] $1 (0 ms)"; passed=1 ;;
        skip) echo "needs a display"; echo "[  SKIPPED ] $1 (0 ms)" ;;
        fail) echo "[  FAILED  ] $1 (0 ms)"; failed=1 ;;
        asan)
            echo "==1==ERROR: AddressSanitizer: heap-use-after-free on address 0x602000000010"
            echo "SUMMARY: AddressSanitizer: heap-use-after-free"
            exit 1 ;;
        segv) exit 139 ;;
    esac
}

if [[ "$filter" != *"*"* && "$filter" != *:* ]]; then
    run_case "$filter" "$alone"
else
    for index in 0 1 2; do
        if [ "$filter" = "*" ] || [[ ":$filter:" == *":${names[$index]}:"* ]]; then
            run_case "${names[$index]}" "${together[$index]}"
        fi
    done
    if [ "$end" = leak ]; then
        echo "==1==ERROR: LeakSanitizer: detected memory leaks"
        echo "SUMMARY: AddressSanitizer: 64 byte(s) leaked in 1 allocation(s)."
    fi
    [ -n "$status" ] && exit "$status"
fi
[ "$failed" -eq 1 ] && exit 1
[ "$passed" -eq 0 ] && exit 77
exit 0
FAKE
    chmod +x "$program"
}

# name | what each case does together | end | exit status together | alone | the script's verdict
cases=(
    "passes|pass pass pass|||pass|0"
    "exits-1-with-no-failed-case|pass pass pass||1|pass|1"
    "leaks-at-exit|pass pass pass|leak|23|pass|1"
    "leaks-at-exit-under-address-sanitizer|pass skip pass|leak|1|pass|1"
    "ends-with-another-status-after-its-cases|pass pass pass||139|pass|1"
    "sanitizer-report-in-a-case-that-passes-alone|pass asan pass|||pass|1"
    "fails-only-beside-others|pass fail pass|||pass|0"
    "crashes-only-beside-others|pass segv pass|||pass|0"
    "fails-alone-too|pass fail pass|||fail|1"
    "skips-all|skip skip skip|||skip|0"
)

wrong=0
for entry in "${cases[@]}"; do
    IFS='|' read -r name together end status alone expected <<< "$entry"
    fake "$name" "$together" "$end" "$status" "$alone"
    "$script" "$scratch/$name" > "$scratch/$name.log" 2>&1
    verdict=$?
    if [ "$verdict" -ne "$expected" ]; then
        wrong=1
        echo "$name: without-display.sh ended with $verdict, expected $expected:"
        sed 's/^/    /' "$scratch/$name.log"
    else
        echo "$name: $verdict as expected"
    fi
done
exit $wrong
