#!/usr/bin/env bash
# Packing a big product: plugstall_pack beside zip -1 and zip -9 on the same folder, the sample product with a
# content library of incompressible samples (default 20 files of 50 MB, 1 GB):
#
#   tests/bench/pack.sh [number of files] [MB per file]
#
# Prints for each the wall-clock seconds, the peak resident memory (/usr/bin/time -v) and the ZIP's size.
# plugstall_pack is built without sanitizers in a release build of its own (or PACK_TOOL names one); the folder is read once before
# the runs, so that each reads it from the page cache alike. BENCH_DIR (default /tmp/plugstall-pack-bench)
# keeps the build and the samples between runs; the ZIPs are removed as soon as they are measured.
# Not part of any test run: a benchmark prints figures, it asserts nothing.
set -uo pipefail
cd "$(dirname "$0")/../.."
repo="$PWD"
files="${1:-20}"
megabytes="${2:-50}"
bench="$(realpath -m "${BENCH_DIR:-/tmp/plugstall-pack-bench}")"
build="$bench/build"
product="$bench/product-${files}x${megabytes}MB"
mkdir -p "$bench"

. tests/require-tools.sh
if missing="$(missing_tools /usr/bin/time=time zip=zip cmake=cmake)"; then
    echo "missing: $missing" >&2
    exit 1
fi

# PACK_TOOL names a plugstall_pack built elsewhere (without sanitizers) instead.
pack="${PACK_TOOL:-}"
if [ -z "$pack" ]; then
    launcher=()
    command -v ccache > /dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DPLUGSTALL_BUILD_TESTS=OFF -DPLUGSTALL_SANITIZE=OFF \
          "${launcher[@]}" > "$bench/configure.log" 2>&1 \
        && cmake --build "$build" --target plugstall_pack -j"$(nproc)" > "$bench/build.log" 2>&1 \
        || { echo "building plugstall_pack failed: see $bench/configure.log and $bench/build.log" >&2; exit 1; }
    pack="$build/plugstall_pack"
fi

if [ ! -f "$product.complete" ]; then
    rm -rf "$product" "$product.complete"
    "$pack" make-sample payload/sample "$product" 1 > /dev/null 2>&1 || { echo "make-sample failed" >&2; exit 1; }
    mkdir -p "$product/ContentLibrary/Samples"
    for i in $(seq -w 1 "$files"); do
        head -c $((megabytes * 1000000)) /dev/urandom > "$product/ContentLibrary/Samples/Sample $i.wav"
    done
    touch "$product.complete"
fi
cat "$product"/ContentLibrary/Samples/* > /dev/null

# measure <label> <zip> <command...>
measure() {
    local label="$1" zip="$2" log="$bench/time.log" seconds kilobytes
    shift 2
    rm -f "$zip"
    /usr/bin/time -v "$@" > /dev/null 2> "$log" || { echo "$label failed: $(tail -n 3 "$log")" >&2; return; }
    seconds="$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$log" | awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; printf "%.1f", s }')"
    kilobytes="$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$log")"
    printf '%-32s %8s s %8d MB %10d MB\n' "$label" "$seconds" $((kilobytes / 1024)) $(($(stat -c %s "$zip") / 1000000))
    rm -f "$zip"
}

echo "Packing $product: $files incompressible files of $megabytes MB in the sample product, on $(nproc) cores"
printf '%-32s %10s %11s %13s\n' "" "time" "peak memory" "ZIP"
measure "plugstall_pack pack" "$bench/pack.zip" "$pack" pack "$product" "$bench/pack.zip"
measure "zip -1 -r" "$bench/zip1.zip" bash -c 'cd "$1" && zip -1 -r -q "$2" .' - "$product" "$bench/zip1.zip"
measure "zip -9 -r" "$bench/zip9.zip" bash -c 'cd "$1" && zip -9 -r -q "$2" .' - "$product" "$bench/zip9.zip"
echo "(load average while measuring: $(cut -d' ' -f1-3 /proc/loadavg))"
