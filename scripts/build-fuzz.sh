#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and the sanitizers in ./build-fuzz (or $FUZZ_BUILD_DIR): only JUCE,
# our library and the targets, no installer and no tests.
set -euo pipefail
cd "$(dirname "$0")/.."
buildDir="${FUZZ_BUILD_DIR:-build-fuzz}"

launcher=()
if command -v ccache > /dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    export CCACHE_NOHASHDIR=1 CCACHE_BASEDIR="$PWD"
fi

# Optimised lightly: the instrumented JUCE compiles in a fraction of the time -O3 takes, and runs nearly as fast.
CC=clang CXX=clang++ cmake -S . -B "$buildDir" -DCMAKE_BUILD_TYPE=None -DPLUGSTALL_FUZZ=ON \
    -DCMAKE_CXX_FLAGS="-O1 -gline-tables-only -DNDEBUG" -DCMAKE_C_FLAGS="-O1 -gline-tables-only -DNDEBUG" \
    "${launcher[@]}" > /dev/null
cmake --build "$buildDir" -j"$(nproc)"
