#!/usr/bin/env bash
# Packing a big product: plugstall_pack beside zip -1 and zip -9 on the same folder, the sample product with a
# content library of incompressible samples (default 20 files of 50 MB, 1 GB):
#
#   tests/bench/pack.sh [number of files] [MB per file] [runs]
#
# The three run in turn, runs times (default 3), so that a change of load falls on all of them alike; printed
# for each: the medians of the wall-clock seconds and of the CPU seconds (user and system), the peak resident
# memory (/usr/bin/time -v) and the ZIP's size. plugstall_pack is built without sanitizers in a release build
# of its own (or PACK_TOOL names one); the folder is read before every run, so that each reads it from the
# page cache alike. BENCH_DIR (default /tmp/plugstall-pack-bench)
# keeps the build and the samples between runs; the ZIPs are removed as soon as they are measured.
# Not part of any test run: a benchmark prints figures, it asserts nothing.
set -uo pipefail
cd "$(dirname "$0")/../.."
repo="$PWD"
files="${1:-20}"
megabytes="${2:-50}"
runs="${3:-3}"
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
# median <numbers...>
median() {
    printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.2f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# measure <key> <zip> <command...>: one run; its figures are added to the lists of the key.
declare -A wall cpu memory size
measure() {
    local key="$1" zip="$2" log="$bench/time.log" seconds
    shift 2
    rm -f "$zip"
    cat "$product"/ContentLibrary/Samples/* > /dev/null
    /usr/bin/time -v "$@" > /dev/null 2> "$log" || { echo "$key failed: $(tail -n 3 "$log")" >&2; return; }
    seconds="$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$log" | awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; printf "%.2f", s }')"
    wall[$key]+=" $seconds"
    cpu[$key]+=" $(awk -F': ' '/User time \(seconds\)|System time \(seconds\)/ { s += $2 } END { printf "%.2f", s }' "$log")"
    memory[$key]+=" $(($(sed -n 's/.*Maximum resident set size (kbytes): //p' "$log") / 1024))"
    size[$key]=$(($(stat -c %s "$zip") / 1000000))
    rm -f "$zip"
}

echo "Packing $product: $files incompressible files of $megabytes MB in the sample product, on $(nproc) cores, $runs runs each in turn"
for _ in $(seq "$runs"); do
    measure "plugstall_pack pack" "$bench/pack.zip" "$pack" pack "$product" "$bench/pack.zip"
    measure "zip -1 -r" "$bench/zip1.zip" bash -c 'cd "$1" && zip -1 -r -q "$2" .' - "$product" "$bench/zip1.zip"
    measure "zip -9 -r" "$bench/zip9.zip" bash -c 'cd "$1" && zip -9 -r -q "$2" .' - "$product" "$bench/zip9.zip"
done

printf '%-24s %12s %12s %13s %9s\n' "medians of $runs runs" "wall" "CPU" "peak memory" "ZIP"
for key in "plugstall_pack pack" "zip -1 -r" "zip -9 -r"; do
    [ -n "${wall[$key]:-}" ] || continue
    printf '%-24s %10s s %10s s %10s MB %6s MB\n' "$key" "$(median ${wall[$key]})" "$(median ${cpu[$key]})" \
        "$(median ${memory[$key]})" "${size[$key]}"
done
echo "(load average after measuring: $(cut -d' ' -f1-3 /proc/loadavg))"
