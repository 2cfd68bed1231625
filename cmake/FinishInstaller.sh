#!/usr/bin/env bash
# Runs after an installer is linked (cmake/WindowsRelease.cmake):
#
#   cmake/FinishInstaller.sh <objcopy> <installer.exe> <payload.zip> [tools/SignInstaller.sh options]
#
# Moves the symbols and line tables into <installer.exe>.debug beside it (the executable names that file and
# its checksum, so debuggers find it), strips the executable, signs it when signing options are given, and
# prints how much the program adds to the payload. On any failure the executable is removed, so that a
# half-finished or unsigned one is never left where the finished one belongs.
set -uo pipefail

objcopy="$1"
exe="$2"
zip="$3"
shift 3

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

if [ $# -gt 0 ]; then
    # The signing tool reports its own problem in one line and leaves no output behind.
    bash "$(dirname "$0")/../tools/SignInstaller.sh" "$@" "$name" "$name.signed" || fail
    mv "$name.signed" "$name" || fail "$name: cannot replace it with the signed one"
    signed=", signed"
fi

size=$(stat -c %s "$name")
payload=$(stat -c %s "$zip")
group() { sed ':a;s/\B[0-9]\{3\}\>/,&/;ta' <<< "$1"; }
echo "$name: $(group "$size") bytes = payload $(group "$payload") + program $(group $((size - payload))) (the overhead)${signed:-}; symbols in $symbols"
