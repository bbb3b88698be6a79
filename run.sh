#!/usr/bin/env bash
# Sets up the machine, builds the standalone program and the VST3 plug-in, and starts the
# program. Without a display (a server, CI) it runs under a virtual one; without a sound card
# it starts without an audio device.
set -euo pipefail
cd "$(dirname "$0")"

./setup.sh

# The build folder is shared with ./test.sh: the tests stay as that left them (only the two
# deliverables are built here), the deliverables are asked for whatever the folder held.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DKGM_BUILD_PLUGIN=ON
cmake --build build -j "$(nproc)" --target Kragmoor_Standalone Kragmoor_VST3

program="build/app/Kragmoor_artefacts/Release/Standalone/NAM Kragmoor"

# The virtual display is started as the tests start theirs (no two side by side share a number).
if [ -z "${DISPLAY:-}" ]; then
    exec tests/support/own-display.sh "$program" "$@"
fi
exec "$program" "$@"
