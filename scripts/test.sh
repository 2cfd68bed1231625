#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test under a virtual display of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
buildDir="${BUILD_DIR:-build}"

# stage <name> <command>...: runs one stage and prints how long it took; all of them are listed again at the
# end, passed or not, where they do not scroll away.
stageTimes=()
stage() {
    local name="$1" began=$SECONDS status=0
    shift
    "$@" || status=$?
    stageTimes+=("$(printf '%-28s %5d s%s' "$name:" $((SECONDS - began)) "$([ $status -eq 0 ] || echo " (failed, status $status)")")")
    echo "== $name: $((SECONDS - began)) s" >&2
    return $status
}
print_stage_times() {
    [ ${#stageTimes[@]} -gt 0 ] || return 0
    echo "Time of each stage:" >&2
    printf '  %s\n' "${stageTimes[@]}" >&2
}
trap print_stage_times EXIT

stage "packages" scripts/install-deps.sh

# The Linux build and its tests run under AddressSanitizer and UndefinedBehaviorSanitizer: any report, and
# any leak at exit, fails the process that made it (the tools run during the build included).
sanitizers="$PWD/tests/sanitizers"
# The product is a 32-bit program, which rarely finds a gigabyte of memory in one piece: asking for that
# much at once counts as a fault here too.
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1:max_allocation_size_mb=1024"
export LSAN_OPTIONS="suppressions=$sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$sanitizers/ubsan.supp"
stage "Linux build" scripts/build.sh -DPLUGSTALL_SANITIZE=ON "$@"

# Xvfb picks a free display and reports it; -noreset keeps the atoms the tests make between clients.
displayFile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3> "$displayFile" 2> "$buildDir/xvfb.log" &
xvfbPid=$!
trap 'kill $xvfbPid 2> /dev/null; rm -f "$displayFile"; print_stage_times' EXIT

for _ in $(seq 100); do
    [ -s "$displayFile" ] && break
    sleep 0.1
done

[ -s "$displayFile" ] || { echo "Xvfb did not start:" >&2; cat "$buildDir/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$displayFile")"

stage "Linux tests" bash -c 'cd "$1" && ctest --output-on-failure' - "$buildDir"

# The Windows build, Plugstall.exe, and its tests under Wine: on this machine where its kernel runs 32-bit
# code, else in an emulated guest (tests/wine/run.sh). PLUGSTALL_WINDOWS=0 leaves them out of a quick run
# of the Linux tests.
if [ "${PLUGSTALL_WINDOWS:-1}" != 0 ]; then
    windowsDir="${WINDOWS_BUILD_DIR:-$buildDir-windows32}"
    stage "Windows build" env BUILD_DIR="$windowsDir" scripts/build-windows.sh

    stage "Windows tests under Wine" tests/wine/run.sh "$windowsDir"

    # The release as a maker ships it: stripped with its symbols beside it, the same bytes from a second clean
    # build elsewhere (a full build without ccache), signing and its bad inputs, the signed program under Wine.
    stage "release tests" tests/release/run.sh "$windowsDir"
fi
