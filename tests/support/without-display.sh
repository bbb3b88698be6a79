#!/usr/bin/env bash
# Runs every test case of the given GoogleTest programs without a display: none may crash or
# fail, and a case that needs a display must skip. Prints, per program, how many cases passed
# and how many skipped (and how many of those for want of a display).
#
# Starting the framework once per case costs more than most cases here (nearly every one
# skips at once or draws off screen), so each program runs in shards of about 50 cases
# (GoogleTest's GTEST_TOTAL_SHARDS), each shard in one process, three at a time. The cases of
# a shard share that process and its HOME, which the cases do not expect: a case that fails or
# crashes there runs again in a process of its own, and only what fails there too counts.
# After a crash the shard's remaining cases go on in a new process. What no case explains
# fails the shard: a sanitizer's report, or an exit status other than 0 and 77 (all skipped)
# without a failed case (each case of that process then runs alone too, to name the culprit).
set -u

if [ $# -eq 0 ]; then
    echo "usage: $0 <test program>..." >&2
    exit 2
fi

export log
log=$(mktemp -d)
trap 'rm -rf "$log"' EXIT

# run_cases OUT PROGRAM [ARGUMENTS...]: runs the program without a display; its output goes to
# OUT, its exit status to OUT.status.
run_cases() {
    local out="$1"
    shift
    env -u DISPLAY -u WAYLAND_DISPLAY timeout 600 "$@" > "$out" 2>&1
    echo $? > "$out.status"
}

# ended OUT: the cases that OUT shows ended (passed, failed or skipped), one per line.
ended() {
    sed -n -E 's/^\[ +(OK|FAILED|SKIPPED) +\] ([^ ]+) \([0-9]+ ms\)$/\2/p' "$1"
}

# run_shard PROGRAM SHARD SHARDS UNIT: the shard's cases in one process, then again each case that failed
# there, alone; after a crash the cases not yet run go on in a new process. Writes
# UNIT.results: "pass", "skip", "skip-display" or "fail" and the case's name, one per line
# ("unexplained" and the round for a process that failed in a way no case explains), and
# UNIT.failures: what failed alone, and those processes.
run_shard() {
    local program="$1" shard="$2" shards="$3" unit="$4"
    local filter="*" round=0 out status running

    GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$shard \
        "$program" --gtest_list_tests | awk '
            /^[^ ]/ { suite = $1; next }
            /^  /   { print suite $1 }' > "$unit.cases"
    : > "$unit.results"
    : > "$unit.failures"
    : > "$unit.alone"
    [ -s "$unit.cases" ] || return 0

    : > "$unit.done"
    while :; do
        round=$((round + 1))
        out="$unit.round$round"
        if [ "$filter" = "*" ]; then
            GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$shard run_cases "$out" "$program"
        else
            run_cases "$out" "$program" "--gtest_filter=$filter"
        fi
        status=$(cat "$out.status")

        ended "$out" >> "$unit.done"
        sed -n -E 's/^\[       OK \] ([^ ]+) \([0-9]+ ms\)$/pass \1/p' "$out" >> "$unit.results"
        # A skip's message stands on the line before its "[  SKIPPED ]" line.
        awk '/^\[  SKIPPED \] [^ ]+ \([0-9]+ ms\)$/ {
                 print (previous ~ /needs a display/ ? "skip-display " : "skip ") $4
             }
             { previous = $0 }' "$out" >> "$unit.results"
        sed -n -E 's/^\[  FAILED  \] ([^ ]+) \([0-9]+ ms\)$/\1/p' "$out" >> "$unit.alone"

        # A sanitizer's report is a fault of the program whichever case it came in, and
        # whether or not that case shows it alone: it fails the shard.
        if grep -qE "$sanitizer_report" "$out"; then
            echo "unexplained shard$shard.round$round" >> "$unit.results"
            {
                echo "$(basename "$program") (shard $shard of $shards): a sanitizer reported (exit status $status):"
                grep -E -B 2 -A 28 "$sanitizer_report" "$out" | head -n 60 | sed 's/^/    /'
            } >> "$unit.failures"
        fi

        # A case begun and never ended: the process crashed, hung or was stopped by a
        # sanitizer. That case runs alone, the shard's remaining cases in a new process.
        running=$(sed -n -E 's/^\[ RUN      \] ([^ ]+)$/\1/p' "$out" | tail -n 1)
        if [ -n "$running" ] && ! grep -qxF "$running" "$unit.done"; then
            echo "$running" >> "$unit.alone"
            filter=$(sort -u "$unit.done" "$unit.alone" | comm -23 <(sort -u "$unit.cases") - | paste -sd ':')
            if [ -n "$filter" ] && [ "$round" -lt 50 ]; then
                continue
            fi
            break
        fi

        # 0: all passed or skipped; 77: all skipped (TestOutcome.h); 1 with cases that printed
        # FAILED: those failed, each runs alone below. Any other status, or 1 with no failed
        # case, came from something no case reported (a sanitizer's report, between cases or
        # at exit, or an exit of the program's own): it fails the shard, and each case of the
        # process runs alone to name the ones that show it.
        if [ "$status" -ne 0 ] && [ "$status" -ne 77 ] &&
            { [ "$status" -ne 1 ] || ! grep -qE '^\[  FAILED  \] [^ ]+ \([0-9]+ ms\)$' "$out"; }; then
            grep -qxF "unexplained shard$shard.round$round" "$unit.results" ||
                echo "unexplained shard$shard.round$round" >> "$unit.results"
            {
                echo "$(basename "$program") (shard $shard of $shards): exit status $status with no failed case"
                tail -n 30 "$out" | sed 's/^/    /'
            } >> "$unit.failures"
            ended "$out" >> "$unit.alone"
        fi
        break
    done

    # Alone, in a process of its own, as CTest runs it.
    sort -u "$unit.alone" | while read -r name; do
        out="$unit.alone.$(printf '%s' "$name" | tr -c 'A-Za-z0-9._-' '_')"
        run_cases "$out" "$program" "--gtest_filter=$name"
        status=$(cat "$out.status")
        case "$status" in
            0) echo "pass $name" >> "$unit.results" ;;
            77)
                if grep -q "needs a display" "$out"; then
                    echo "skip-display $name" >> "$unit.results"
                else
                    echo "skip $name" >> "$unit.results"
                fi
                ;;
            *)
                echo "fail $name" >> "$unit.results"
                {
                    echo "$name: exit status $status"
                    tail -n 30 "$out" | sed 's/^/    /'
                } >> "$unit.failures"
                ;;
        esac
    done
}
# The line that ends every sanitizer's report (unless told otherwise, which nothing here does).
export sanitizer_report='^SUMMARY: [A-Za-z]+Sanitizer'
export -f run_cases ended run_shard

# One shard per 50 cases of a program; then the shards of all programs, three at a time.
for program in "$@"; do
    count=$("$program" --gtest_list_tests | grep -c '^  ')
    echo "$(( (count + 49) / 50 ))" > "$log/$(basename "$program").shards"
done
for program in "$@"; do
    name=$(basename "$program")
    shards=$(cat "$log/$name.shards")
    for ((shard = 0; shard < shards; ++shard)); do
        printf '%s\0%s\0%s\0%s\0' "$program" "$shard" "$shards" "$log/$name.$shard"
    done
done | xargs -0 -n 4 -P 3 bash -c 'run_shard "$0" "$1" "$2" "$3"'

failed=0
for program in "$@"; do
    name=$(basename "$program")
    shards=$(cat "$log/$name.shards")
    results=()
    failures=()
    for ((shard = 0; shard < shards; ++shard)); do
        results+=("$log/$name.$shard.results")
        failures+=("$log/$name.$shard.failures")
    done
    # The verdict of a case that ran again alone is its last line.
    summary=$(cat "${results[@]}" | awk '{ verdict[$2] = $1 } END { for (c in verdict) print verdict[c] }' | sort | uniq -c |
        awk '{ count[$2] = $1 } END { printf "%d passed, %d skipped (%d for want of a display), %d failed",
              count["pass"], count["skip"] + count["skip-display"], count["skip-display"], count["fail"]
              if (count["unexplained"] > 0)
                  printf "; %d processes failed in a way no case explains", count["unexplained"] }')
    echo "$name without a display: $summary"
    if [ -n "$(cat "${failures[@]}")" ]; then
        failed=1
        cat "${failures[@]}" | sed 's/^/  /'
    fi
done

exit $failed
