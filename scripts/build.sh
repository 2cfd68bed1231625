#!/usr/bin/env bash
# Configures and builds Plugstall and its tests in ./build. Extra arguments go to CMake's configure step,
# for instance -DPLUGSTALL_PAYLOAD=/path/to/product.zip
set -euo pipefail
cd "$(dirname "$0")/.."

launcher=()
command -v ccache > /dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)

cmake -S . -B build -DCMAKE_BUILD_TYPE=Debug "${launcher[@]}" "$@"
cmake --build build -j"$(nproc)"
