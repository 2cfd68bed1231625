#!/usr/bin/env bash
# Configures and builds Plugstall and its tests in ./build (or $BUILD_DIR). Extra arguments go to CMake's
# configure step, for instance -DPLUGSTALL_PAYLOAD=/path/to/product.zip
# BUILD_TARGETS names the targets to build (default: all of them); what they need is built with them. JOBS
# sets how many compile at once (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
buildDir="${BUILD_DIR:-build}"

# ccache, where present, lets several build folders share one compiled JUCE.
launcher=()
if command -v ccache > /dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    export CCACHE_NOHASHDIR=1 CCACHE_BASEDIR="$PWD"
fi

cmake -S . -B "$buildDir" -DCMAKE_BUILD_TYPE=Debug "${launcher[@]}" "$@"
targets=()
[ -z "${BUILD_TARGETS:-}" ] || targets=(--target $BUILD_TARGETS)
cmake --build "$buildDir" -j"${JOBS:-$(nproc)}" ${targets[@]+"${targets[@]}"}
