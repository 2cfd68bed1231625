#!/usr/bin/env bash
# The maker's smoke test: a Plugstall.exe built around one's own product, tried end to end before it ships,
# on a Linux machine (a CI job will do):
#
#   scripts/smoke-test.sh path/to/Plugstall.exe
#
# 1. the file is a 32-bit Windows program that carries a payload ZIP (the one with metaData/productName.txt);
# 2. that payload is whole: every entry's CRC is right;
#    its signature, when it has one, matches the program's bytes: the step names the signer and says whether
#    the chain was checked (against $PLUGSTALL_SIGN_CAFILE, root certificates as PEM, when that is set). An
#    unsigned program, or a signature without a timestamp, gets a warning; a signature that does not match
#    the bytes fails;
# 3. under Wine, headless, in a fresh 64-bit prefix, the way the project's own Windows tests run it: "I Agree",
#    "Install Now!" with every row the product offers, confirm, "Installation has finished!", exit code 0;
# 4. every installed file is a file of the payload, byte for byte, and every file of the payload's rows is
#    installed;
# 5. a second start: "I Agree", "Uninstall", confirm, "Uninstallation has finished!", exit code 0;
# 6. every installed file is gone, so every row found its installation.
#
# Wine runs here where this machine's kernel runs 32-bit code, else inside the emulated Debian guest of the
# project's tests (built once, about 10 minutes, into ~/.cache/plugstall/wine-guest; needs root), as
# tests/wine/run.sh decides. What is missing is installed first (scripts/install-deps.sh wine, or guest).
# Prints one line per step and, last, whether the smoke test passed; exits 0 only then. The screenshots and
# the list of installed files go to $SMOKE_RESULTS (default: a folder beside the .exe, <name>-smoke/).
set -uo pipefail
[ $# -eq 1 ] || { echo "usage: scripts/smoke-test.sh path/to/Plugstall.exe" >&2; exit 2; }
exe="$(realpath -m "$1")"
results="$(realpath -m "${SMOKE_RESULTS:-${exe%.*}-smoke}")"
cd "$(dirname "$0")/.."
. tests/require-tools.sh
. tests/wine/run-cases.sh

work="$(mktemp -d /tmp/plugstall-smoke.XXXXXX)"
trap 'rm -rf "$work"' EXIT

steps=0
passed() { steps=$((steps + 1)); echo "PASS  $1"; }
stop() { # <step> <why>
    echo "FAIL  $1: $2"
    echo "Smoke test of $exe: FAILED at \"$1\""
    exit 1
}

u16() { od -An -tu2 -j "$2" -N 2 "$1" 2> /dev/null | tr -d ' \n'; }
u32() { od -An -tu4 -j "$2" -N 4 "$1" 2> /dev/null | tr -d ' \n'; }
signature() { od -An -tx1 -j "$2" -N "${3:-4}" "$1" 2> /dev/null | tr -d ' \n'; }

# extract_payload <exe> <zip>: the payload ZIP as the build embedded it, in one piece (cmake/EmbedPayload.cmake):
# an end record whose central directory and first local header lie where it says, holding
# metaData/productName.txt. The last such archive in the file wins.
extract_payload() {
    local size end cdSize cdOffset comment start
    size=$(stat -c %s "$1")
    for end in $(LC_ALL=C grep -obUaP '\x50\x4b\x05\x06' "$1" 2> /dev/null | cut -d: -f1 | sort -rn); do
        [ $((end + 22)) -le "$size" ] || continue
        cdSize=$(u32 "$1" $((end + 12)))
        cdOffset=$(u32 "$1" $((end + 16)))
        comment=$(u16 "$1" $((end + 20)))
        start=$((end - cdSize - cdOffset))
        [ "$start" -ge 0 ] && [ $((end + 22 + comment)) -le "$size" ] || continue
        [ "$(signature "$1" "$start")" = 504b0304 ] && [ "$(signature "$1" $((start + cdOffset)))" = 504b0102 ] || continue
        tail -c +$((start + 1)) "$1" | head -c $((end + 22 + comment - start)) > "$2"
        unzip -Z1 "$2" 2> /dev/null | grep -qx 'metaData/productName.txt' && return 0
    done
    return 1
}

if missing="$(missing_tools unzip=unzip od=coreutils md5sum=coreutils osslsigncode=osslsigncode openssl=openssl)"; then
    scripts/install-deps.sh wine > "$work/packages.log" 2>&1 \
        || stop "packages" "scripts/install-deps.sh wine failed: $(tail -n 2 "$work/packages.log" | tr '\n' ' ')"
fi

#------------------------------------------------------------------------------
step="a 32-bit Windows program"
[ -f "$exe" ] || stop "$step" "$exe is not a file"
peAt=$(u32 "$exe" 60)
if [ "$(signature "$exe" 0 2)" != 4d5a ] || [ -z "$peAt" ] || [ "$(signature "$exe" "$peAt")" != 50450000 ] \
   || [ "$(u16 "$exe" $((peAt + 4)))" != 332 ]; then
    stop "$step" "$exe is not one (it lacks the MZ and PE headers of an i386 program): not a Plugstall.exe"
fi
passed "$step: $(basename "$exe"), $(stat -c %s "$exe") bytes"

step="the payload inside it"
zip="$work/payload.zip"
extract_payload "$exe" "$zip" || stop "$step" "no payload ZIP with metaData/productName.txt in $exe: not a Plugstall.exe"
passed "$step: a ZIP of $(stat -c %s "$zip") bytes, $(unzip -Z1 "$zip" | wc -l) entries"

step="the payload is whole"
if ! unzip -tqq "$zip" > "$work/unzip-test.log" 2>&1; then
    stop "$step" "$(grep -v '^\s*$' "$work/unzip-test.log" | head -n 3 | tr '\n' ' ')(the installer would refuse it as damaged)"
fi

# What the rows install (the product name P from metaData/productName.txt): the VST and VST3 files or bundles,
# CLAP, the AAX bundle and the content library. Loose files and metaData/ stay in the payload; links are left
# out, as Wine makes none.
tree="$work/payload"
unzip -qq "$zip" -d "$tree" || stop "$step" "unzip could not unpack it"
product="$(tr -d '\r\n' < "$tree/metaData/productName.txt")"
(cd "$tree" && find . -type f | sed 's|^\./||' | LC_ALL=C sort | while IFS= read -r path; do
    case "$path" in
        "VST 32bit/$product.dll" | "VST 64bit/$product.dll" | "VST3 32bit/$product.vst3" | "VST3 64bit/$product.vst3" \
        | "VST3 32bit/$product.vst3/"* | "VST3 64bit/$product.vst3/"* | "CLAP 64bit/$product.clap" | "CLAP 64bit/$product.clap/"* \
        | "AAX/$product.aaxplugin/"* | "ContentLibrary/"*)
            printf '%s  %s\n' "$(md5sum < "$path" | cut -c1-32)" "$path" ;;
    esac
done) > "$work/payload.md5"
[ -s "$work/payload.md5" ] || stop "$step" "the payload holds no file of any row for the product \"$product\""
passed "$step: every CRC is right; $(wc -l < "$work/payload.md5") files of \"$product\" to install"

step="the signature"
signature="$(tools/SignInstaller.sh --check ${PLUGSTALL_SIGN_CAFILE:+--cafile "$PLUGSTALL_SIGN_CAFILE"} "$exe" 2> "$work/signature.err")"
case $? in
    0) passed "$step: ${signature#The signature of $(basename "$exe"): }"
       sed -n 's/^The signature of .*: warning: /WARN  /p' "$work/signature.err" ;;
    3) echo "WARN  $step: $(basename "$exe") is not signed; Windows SmartScreen and many browsers warn about or block unsigned downloads" ;;
    *) stop "$step" "$(sed 's/^The signature of [^:]*: //' "$work/signature.err" | head -n 1)" ;;
esac

#------------------------------------------------------------------------------
# Under Wine, through the project's own Windows cases (tests/wine/cases.sh, its smoke case alone).
wine_where
if [ -z "$wineWhere" ]; then
    scripts/install-deps.sh wine > "$work/packages.log" 2>&1 \
        || stop "packages" "scripts/install-deps.sh wine failed: $(tail -n 2 "$work/packages.log" | tr '\n' ' ')"
fi
share="$work/share"
mkdir -p "$share"
cp "$exe" "$share/Plugstall.exe"
cp "$work/payload.md5" tests/wine/cases.sh tests/wine/wine-env.sh "$share/"
echo smoke > "$share/only"
echo "      (under Wine${wineWhere:+ $wineWhere}; this takes a few minutes)"
run_cases "$share" > "$work/cases.log" 2>&1
casesStatus=$?
rm -rf "$results"
mkdir -p "$results"
cp -r "$share/results/." "$results/" 2> /dev/null
cp "$work/cases.log" "$results/" 2> /dev/null
[ $casesStatus -eq 0 ] || stop "Wine" "the cases could not run: $casesFailure ($(grep -v '^\s*$' "$work/cases.log" | tail -n 2 | tr '\n' ' '))"

# The steps in their order; the first that failed or did not run ends the test.
expected=("install" "installed files" "second start" "uninstalled")
for name in "${expected[@]}"; do
    line="$(grep -m 1 "^\(PASS\|FAIL\)  smoke: $name" "$results/results.txt" 2> /dev/null)"
    case "$line" in
        PASS*) passed "${line#PASS  smoke: }" ;;
        FAIL*) stop "$name" "${line#FAIL  smoke: $name: } (screenshots and Wine's output in $results)" ;;
        *) stop "$name" "it did not run ($(grep -h -m 1 '^FAIL' "$results/results.txt" 2> /dev/null || tail -n 2 "$work/cases.log" | tr '\n' ' '))" ;;
    esac
done
echo "Smoke test of $exe: passed, all $steps steps (screenshots in $results)"
