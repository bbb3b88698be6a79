#!/usr/bin/env bash
# Builds the VST3 plug-in and installs it where Linux hosts look for VST3 plug-ins (~/.vst3).
set -euo pipefail
cd "$(dirname "$0")"

./setup.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DKGM_BUILD_TESTS=OFF -DKGM_BUILD_BENCHMARKS=OFF
cmake --build build -j "$(nproc)" --target Kragmoor_VST3

mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/NAM Kragmoor.vst3"
cp -r "build/app/Kragmoor_artefacts/Release/VST3/NAM Kragmoor.vst3" "$HOME/.vst3/"
echo "Installed: $HOME/.vst3/NAM Kragmoor.vst3"
