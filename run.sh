#!/usr/bin/env bash
# Sets up the machine, builds the program and the plug-in.
set -euo pipefail
cd "$(dirname "$0")"

./setup.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DKGM_BUILD_TESTS=OFF -DKGM_BUILD_BENCHMARKS=OFF
cmake --build build -j "$(nproc)"
