#!/usr/bin/env bash
# Sets up the machine, builds everything and runs all tests.
set -euo pipefail
cd "$(dirname "$0")"

./setup.sh

# The build folder is shared with ./run.sh, which leaves the tests alone: everything this
# command needs is asked for here, whatever the folder was configured with before.
jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DKGM_BUILD_TESTS=ON -DKGM_BUILD_BENCHMARKS=ON -DKGM_BUILD_PLUGIN=ON
cmake --build build -j "$jobs"

# A run that finds no test fails: it would report success having checked nothing.
ctest_command=(ctest --test-dir build -j "$jobs" --output-on-failure --no-tests=error)

# Tests that open windows need a display; CI has none, so they get a virtual one, started by
# the script that gives window tests theirs (no two runs side by side share a number).
if [ -z "${DISPLAY:-}" ]; then
    exec tests/support/own-display.sh "${ctest_command[@]}"
fi
exec "${ctest_command[@]}"
