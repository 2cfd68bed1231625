#!/usr/bin/env bash
# Long fuzzing runs, one target at a time: scripts/fuzz.sh [payload|check|extraction|all] [seconds per target]
# Builds the libFuzzer targets with clang in ./build-fuzz (or $FUZZ_BUILD_DIR), starts from the corpus kept
# in tests/fuzz/corpus/<target>/ (made from the project's fixtures when empty) and the seeds kept whole in
# tests/fuzz/seeds/<target>/ (the check's rewritten by fuzz_make_check_seeds), and afterwards folds what the
# run found into that corpus, trimmed to the inputs that add coverage. Crashes land in <build>/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
buildDir="${FUZZ_BUILD_DIR:-build-fuzz}"
which="${1:-all}"
seconds="${2:-600}"

scripts/build-fuzz.sh

targets=(payload check extraction)
[ "$which" = all ] || targets=("$which")

for target in "${targets[@]}"; do
    corpus="tests/fuzz/corpus/$target"
    work="$buildDir/work/$target"
    findings="$buildDir/findings/$target"
    mkdir -p "$corpus" "$work" "$findings"

    # The payload targets start from the project's fixture payloads.
    if [ -z "$(ls -A "$corpus")" ] && [ "$target" != extraction ]; then
        "$buildDir/tests/fuzz/fuzz_make_fixtures" "$corpus"
    fi

    # A compression bomb costs a second per run; the long run looks for other things.
    find "$corpus" -type f -size +64k -delete

    seeds=()
    [ "$target" != check ] || "$buildDir/tests/fuzz/fuzz_make_check_seeds" tests/fuzz/seeds/check
    [ ! -d "tests/fuzz/seeds/$target" ] || seeds=("tests/fuzz/seeds/$target")

    log="$buildDir/fuzz-$target.log"
    echo "Fuzzing $target for $seconds s (log: $log)"
    status=0
    "$buildDir/tests/fuzz/fuzz_$target" "$work" "$corpus" ${seeds[@]+"${seeds[@]}"} -max_total_time="$seconds" -timeout=20 -rss_limit_mb=3072 \
        -max_len=65536 -print_final_stats=1 -artifact_prefix="$findings/" > "$log" 2>&1 || status=$?

    grep -E '^#[0-9]+ +DONE|stat::number_of_executed_units|stat::average_exec_per_sec|stat::peak_rss_mb' "$log" || true
    ls "$findings"

    # Keep only inputs that add coverage: the corpus stays small enough to replay in seconds.
    trimmed="$buildDir/trimmed/$target"
    rm -rf "$trimmed"
    mkdir -p "$trimmed"
    "$buildDir/tests/fuzz/fuzz_$target" -merge=1 -timeout=20 "$trimmed" "$corpus" "$work" > "$buildDir/merge-$target.log" 2>&1
    rm -rf "$corpus"
    cp -r "$trimmed" "$corpus"
    echo "$target: $(ls "$corpus" | wc -l) corpus inputs kept, $(du -sk "$corpus" | cut -f1) KiB"

    [ "$status" = 0 ] || { echo "$target: the fuzzer stopped with status $status: see $log and $findings" >&2; exit "$status"; }
done
