#!/usr/bin/env bash
# Removal through links in the Windows build under Wine: a link inside the content library to a folder of
# the user's own files, and an AAX package folder that is itself a link to such a folder. Both removals must
# take the links away and leave the user's files, and their read-only attribute, as they were.
#
#   tests/wine/link-removal.sh [Windows build folder (default build-windows32)]
#
# Needs wine-test/plugstall_link_removal_check.exe from that build. Wine 8 cannot make links itself
# (CreateSymbolicLinkW is a stub), so they are Unix links made inside the prefix, which Wine shows as
# directory links (reparse points). Uses $DISPLAY, or an Xvfb of its own. Prints one PASS or FAIL line per
# case and "Wine links: N passed, N failed"; exits 0 when nothing failed.
#
# Not part of scripts/test.sh: Wine 8 deletes through such links (`del` on a Unix link to a file deletes the
# file, `rmdir` on a link to a folder removes the folder, with no program of ours involved), so under Wine
# this check fails whatever the installer does. It is kept for a Wine that handles links, or real Windows.
set -uo pipefail
cd "$(dirname "$0")/../.."
build="$(realpath -m "${1:-build-windows32}")"
check="$build/wine-test/plugstall_link_removal_check.exe"
work="$(mktemp -d /tmp/plugstall-wine-links.XXXXXX)"
prefix="$work/prefix"
xvfbPid=""
passed=0
failed=0

cleanup() {
    WINEPREFIX="$prefix" /usr/lib/wine/wineserver -k 2> /dev/null
    [ -n "$xvfbPid" ] && kill "$xvfbPid" 2> /dev/null
    chmod -R u+w "$work" 2> /dev/null
    rm -rf "$work"
}
trap cleanup EXIT

pass() { passed=$((passed + 1)); echo "PASS  $1"; }
fail() { failed=$((failed + 1)); echo "FAIL  $1${2:+: $2}"; }

[ -f "$check" ] || { echo "no $check: build it with scripts/build-windows.sh" >&2; exit 2; }

source tests/wine/wine-env.sh
[ -n "${DISPLAY:-}" ] || start_display "$work/xvfb.log" || exit 1
make_prefix "$prefix" win64 || { echo "the Wine prefix could not be made: $(tail -3 "$prefix.log")" >&2; exit 1; }

driveC="$prefix/drive_c"
user="$driveC/users/Me/Presets"
library="$driveC/Libraries/Library.Brivance"
packages="$driveC/Packages"

mkdir -p "$user/Many" "$library/Sub" "$packages"
for name in Mine.vtl3 Notes.txt Take.wav; do echo "$name" > "$user/$name"; done
for i in $(seq 200); do echo x > "$user/Many/file$i.txt"; done   # over the 150-file limit, if counted
chmod a-w "$user/Notes.txt"                                       # Wine shows it as read-only
echo own > "$library/Own.vtl3"
ln -s "$user" "$library/User Presets"
ln -s "$user/Notes.txt" "$library/Sub/Linked.txt"
ln -s "$user" "$packages/Brivance.aaxplugin"

output="$(WINEPREFIX="$prefix" timeout 120 wine "$check" 'C:\Libraries' 'C:\Packages' 2>&1 | tr -d '\r')"
code=$?
echo "$output" | sed 's/^/      /'

if [ "$code" = 0 ]; then
    pass "both removals succeed without a box"
else
    fail "both removals succeed without a box" "exit code $code"
fi

if [ ! -e "$library" ] && [ ! -L "$library" ]; then
    pass "the library with its links is gone"
else
    fail "the library with its links is gone" "left: $(cd "$library" 2> /dev/null && find . | tr '\n' ' ')"
fi

if [ ! -L "$packages/Brivance.aaxplugin" ] && [ ! -e "$packages/Brivance.aaxplugin" ]; then
    pass "a package folder that is a link is removed as a link"
else
    fail "a package folder that is a link is removed as a link"
fi

left="$(cd "$user" && find . -type f | sort | tr '\n' ' ')"
if [ -f "$user/Mine.vtl3" ] && [ -f "$user/Notes.txt" ] && [ -f "$user/Take.wav" ] \
   && [ "$(find "$user/Many" -type f | wc -l)" = 200 ]; then
    pass "the user's files behind the links are all there"
else
    fail "the user's files behind the links are all there" "left: $left"
fi

if [ "$(stat -c %A "$user/Notes.txt" | cut -c3)" = "-" ]; then
    pass "the user's read-only file is still read-only"
else
    fail "the user's read-only file is still read-only" "$(stat -c %A "$user/Notes.txt")"
fi

echo "Wine links: $passed passed, $failed failed"
[ "$failed" = 0 ]
