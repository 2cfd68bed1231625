#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and the sanitizers in ./build-fuzz (or $FUZZ_BUILD_DIR): only JUCE,
# our library and the targets, no installer and no tests.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh fuzz

# Optimised lightly (-O1, line tables only): the instrumented JUCE compiles faster than at -O3.
CC=clang CXX=clang++ BUILD_DIR="${FUZZ_BUILD_DIR:-build-fuzz}" scripts/build.sh -DCMAKE_BUILD_TYPE=None -DPLUGSTALL_FUZZ=ON \
    -DCMAKE_CXX_FLAGS="-O1 -gline-tables-only -DNDEBUG" -DCMAKE_C_FLAGS="-O1 -gline-tables-only -DNDEBUG"
