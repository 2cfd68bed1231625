#!/usr/bin/env bash
# Updates beside today's full rewrite, in one run, for the products that matter here: the sample product with
# a content library as makers ship them (about 2,100 files, 300 MB) and the sample product with 1.5 GB of
# samples of 20 MB. For each: a fresh installation, an update over the same version and over a version whose
# plug-in binaries alone changed (each keeping what is equal, and rewriting everything as before), a plain read
# of the installed files (cat to /dev/null) and one decompression of the payload; medians of RUNS (default 3).
# The Linux build in release, where the figures are the program's rather than Wine's, on a display of its own.
# Not part of any test run: it writes several times the largest product.
#
#   tests/bench/updates.sh [library] [1500]
#
# BENCH_DIR (default /tmp/plugstall-updates) holds the build, the products and the work; the build stays.
set -uo pipefail
cd "$(dirname "$0")/../.."
repo="$PWD"
products=("$@")
[ ${#products[@]} -gt 0 ] || products=(library 1500)
bench="$(realpath -m "${BENCH_DIR:-/tmp/plugstall-updates}")"
build="$bench/build-release"
mkdir -p "$bench"

launcher=()
command -v ccache > /dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
echo "building the benchmark (release) ..." >&2
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" > "$bench/configure.log" 2>&1 \
    && cmake --build "$build" --target plugstall_update_benchmark plugstall_install_benchmark plugstall_pack -j"${JOBS:-4}" \
        > "$bench/build.log" 2>&1 \
    || { echo "the build failed: $(tail -n 3 "$bench/build.log" "$bench/configure.log")" >&2; exit 1; }

. tests/wine/wine-env.sh
work="$(mktemp -d "$bench/run.XXXXXX")"
xvfbPid=""
cleanup() {
    [ -z "$xvfbPid" ] || kill "$xvfbPid" 2> /dev/null
    rm -rf "$work"
}
trap cleanup EXIT
start_display "$work/xvfb.log" || exit 1

for product in "${products[@]}"; do
    zip="$bench/$product.zip"
    if [ ! -f "$zip" ]; then
        if [ "$product" = library ]; then
            "$build/tests/plugstall_install_benchmark" --make-library "$zip" || exit 1
        else
            # The sample product and <product> MB of samples of 20 MB that do not compress, stored (as
            # tests/bench/big-products.sh makes them), every folder's entry first.
            "$build/plugstall_pack" make-sample payload/sample "$work/sample" 1 > /dev/null || exit 1
            python3 - "$work/sample" "$product" "$zip" <<'PY' || exit 1
import os, sys, zipfile
sample, mb, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
with zipfile.ZipFile(out, "w", zipfile.ZIP_STORED) as z:
    def add(name, data=None):
        info = zipfile.ZipInfo(name, (2020, 1, 1, 0, 0, 0))
        info.external_attr = (0o40755 << 16) | 0x10 if data is None else 0o100644 << 16
        z.writestr(info, b"" if data is None else data)
    for root, dirs, files in sorted(os.walk(sample)):
        dirs.sort()
        rel = os.path.relpath(root, sample).replace(os.sep, "/")
        if rel != ".":
            add(rel + "/")
        for f in sorted(files):
            with open(os.path.join(root, f), "rb") as source:
                add(f if rel == "." else rel + "/" + f, source.read())
    if "ContentLibrary/" not in z.namelist():
        add("ContentLibrary/")
    add("ContentLibrary/Samples/")
    for i in range(mb // 20):
        add("ContentLibrary/Samples/Sample %04d.wav" % i, os.urandom(20000000))
PY
            rm -rf "$work/sample"
        fi
    fi
    echo "== $product: $(stat -c %s "$zip") bytes"
    (cd "$work" && "$build/tests/plugstall_update_benchmark" "$zip" "${RUNS:-3}") 2>&1 | grep -v '^JUCE v'
done
