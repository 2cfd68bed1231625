#!/usr/bin/env bash
# Runs after an installer is linked (cmake/WindowsRelease.cmake):
#
#   cmake/FinishInstaller.sh <objcopy> <plugstall_run_from_swap> <installer.exe> <payload.zip> [--shipped [tools/SignInstaller.sh options]]
#   cmake/FinishInstaller.sh --command-stamp <file>
#
# --shipped marks the program a maker ships, the only one ever signed: with the options of one way of signing,
# or with a signing command in the environment variable PLUGSTALL_SIGN_COMMAND, read here when the build runs
# so that it is never written down or printed. The second form writes whether such a command is set into
# <file>, when that changes, so that setting or clearing it links and signs again.
#
# Moves the symbols and line tables into <installer.exe>.debug beside it (the executable names that file and
# its checksum, so debuggers find it), strips the executable, marks it to run from the page file when it is
# started from a share or a removable drive, signs it when signing options are given, and prints how much the
# program adds to the payload. On any failure the executable is removed, so that a half-finished or unsigned
# one is never left where the finished one belongs.
set -uo pipefail

if [ "${1:-}" = --command-stamp ]; then
    [ -n "${PLUGSTALL_SIGN_COMMAND:-}" ] && state="a signing command is set" || state="no signing command"
    [ "$(cat "$2" 2> /dev/null)" = "$state" ] || echo "$state" > "$2"
    exit
fi

objcopy="$1"
runFromSwap="$2"
exe="$3"
zip="$4"
shift 4

dir="$(dirname "$exe")"
name="$(basename "$exe")"
symbols="$name.debug"

fail() {
    rm -f "$exe" "$dir/$symbols" "$exe.stripped"
    [ -z "${1:-}" ] || echo "$1" >&2
    exit 1
}

cd "$dir" || fail "$name: no folder $dir"

"$objcopy" --only-keep-debug "$name" "$symbols" || fail "$name: cannot copy its symbols to $symbols"
# Relative: only the file name is recorded in the executable.
"$objcopy" --strip-all --add-gnu-debuglink="$symbols" "$name" "$name.stripped" || fail "$name: cannot strip it"
mv "$name.stripped" "$name" || fail "$name: cannot replace it with the stripped one"
# After objcopy, which writes the header anew; before signing, which covers it. The .debug file is not
# touched, so the checksum the executable records for it stays true.
"$runFromSwap" "$name" || fail

signArgs=()
if [ "${1:-}" = --shipped ]; then
    shift
    key=0
    for arg in "$@"; do
        case "$arg" in --pkcs12 | --pkcs11-module) key=1 ;; esac
    done
    if [ -n "${PLUGSTALL_SIGN_COMMAND:-}" ]; then
        [ $key = 0 ] || fail "Code signing of $name stopped: the environment variable PLUGSTALL_SIGN_COMMAND is set and a key is configured too: sign one way"
        signArgs=("$@" --command-from-environment)
    elif [ $key = 1 ]; then
        signArgs=("$@")
    fi
fi

if [ ${#signArgs[@]} -gt 0 ]; then
    # The signing tool reports its own problem in one line and leaves no output behind.
    bash "$(dirname "$0")/../tools/SignInstaller.sh" "${signArgs[@]}" "$name" "$name.signed" || fail
    mv "$name.signed" "$name" || fail "$name: cannot replace it with the signed one"
    signed=", signed"
fi

size=$(stat -c %s "$name")
payload=$(stat -c %s "$zip")
group() { sed ':a;s/\B[0-9]\{3\}\>/,&/;ta' <<< "$1"; }
echo "$name: $(group "$size") bytes = payload $(group "$payload") + program $(group $((size - payload))) (the overhead)${signed:-}; symbols in $symbols"
