#!/usr/bin/env bash
# Prints what the Windows installer adds to its payload, for the sample product and its 25 MB variant:
#
#   tests/bench/installer-overhead.sh [Windows build folder]    (default build-windows32)
#
# Builds the targets Plugstall and Plugstall_large there if needed (scripts/build-windows.sh first).
set -euo pipefail
cd "$(dirname "$0")/../.."
build="$(realpath -m "${1:-build-windows32}")"

cmake --build "$build" --target Plugstall Plugstall_large -j"$(nproc)" > "$build/overhead-benchmark.log" 2>&1 \
    || { tail -20 "$build/overhead-benchmark.log" >&2; exit 1; }

printf '%-20s %12s %12s %12s %14s\n' installer exe payload overhead "symbols file"
for pair in Plugstall:Brivance-x1 Plugstall_large:Brivance-x11; do
    name="${pair%%:*}"
    exe="$build/$name.exe"
    payload="$build/sample/${pair#*:}.zip"
    size=$(stat -c %s "$exe")
    zip=$(stat -c %s "$payload")
    printf '%-20s %12d %12d %12d %14d\n' "$name.exe" "$size" "$zip" $((size - zip)) "$(stat -c %s "$exe.debug")"
done
