#!/usr/bin/env bash
# End-to-end tests of the Windows build: what the executable carries, then the 32-bit Plugstall.exe itself
# under Wine, driven from outside as a person would (tests/wine/cases.sh). Where this machine's kernel runs
# 32-bit code, the cases run here, under this machine's Wine, on a display of their own; where it does not,
# inside an emulated Debian guest (tests/wine/guest.sh). PLUGSTALL_WINE_GUEST=1 takes the guest anyway.
# Everything it starts is stopped and removed at the end.
#
#   tests/wine/run.sh [build folder]
#
# Default: build-windows32 (scripts/build-windows.sh). The results (PASS/FAIL lines) and the screenshots
# go to <build folder>/wine-results/. Exits 0 only when every case passed.
set -uo pipefail
cd "$(dirname "$0")/../.."
repo="$PWD"
build32="$(realpath -m "${1:-build-windows32}")"
out="$build32/wine-results"
work="$(mktemp -d /tmp/plugstall-wine.XXXXXX)"
trap 'rm -rf "$work"' EXIT

passed=0
failed=0
startTime=$SECONDS

pass() { passed=$((passed + 1)); echo "PASS  $1"; }
fail() { failed=$((failed + 1)); echo "FAIL  $1${2:+: $2}"; }

#==============================================================================
# What the executable carries: checked on the file itself, on any machine.
exe="$build32/Plugstall.exe"
objdump=i686-w64-mingw32-objdump

. tests/require-tools.sh
if missing="$(missing_tools $objdump=binutils-mingw-w64-i686 i686-w64-mingw32-nm=binutils-mingw-w64-i686 \
                            strings=binutils wrestool=icoutils icotool=icoutils)"; then
    fail "the programs that read Plugstall.exe" "missing: $missing; scripts/install-deps.sh windows installs them"
fi

# The DLLs Plugstall.exe may import: Windows' known DLLs (mapped from the system folder, never searched for)
# that it needs, and comctl32 (side by side, through the manifest).
allowedImports=(advapi32 comctl32 comdlg32 gdi32 imm32 kernel32 msvcrt ole32 oleaut32 rpcrt4 shell32 shlwapi user32)
# Names of network code that must not be in it: the DLLs and their HTTP, FTP and socket functions.
networkNames=(wininet winhttp wsock32 ws2_32 iphlpapi netapi32 mapi32 InternetOpen InternetConnect InternetReadFile
              HttpOpenRequest HttpSendRequest FtpOpenFile FtpGetFile WSAStartup getaddrinfo gethostbyname)

# pe_checksum <exe>: the header checksum the file must carry, as Windows computes it: its 16-bit words summed
# with the carries folded back, the checksum field itself left out, plus the file's length.
pe_checksum() {
    local at
    at=$(($(od -An -tu4 -j 60 -N 4 "$1") + 88))
    od -An -tu2 -v -w2 "$1" | awk -v skip=$((at / 2)) -v size="$(stat -c %s "$1")" '
        NR - 1 != skip && NR - 1 != skip + 1 { sum += $1; if (sum > 65535) sum = sum % 65536 + int(sum / 65536) }
        END { printf "%08x\n", sum % 65536 + int(sum / 65536) + size }'
}

check_executable() {
    local headers imports unexpected
    headers="$($objdump -p "$exe" 2> /dev/null)"

    if grep -q 'file format pei-i386' <<< "$headers" && grep -q 'Subsystem.*(Windows GUI)' <<< "$headers"; then
        pass "Plugstall.exe is a 32-bit Windows GUI program"
    else
        fail "Plugstall.exe is a 32-bit Windows GUI program" "$($objdump -f "$exe" 2>&1 | head -3)"
    fi

    if grep -q 'large address aware' <<< "$headers"; then
        pass "Plugstall.exe is large-address-aware (4 GB of address space on 64-bit Windows)"
    else
        fail "Plugstall.exe is large-address-aware (4 GB of address space on 64-bit Windows)" \
             "$(grep -A8 '^Characteristics' <<< "$headers" | tr '\n' ' ')"
    fi

    # Started from a network share or a removable drive, Windows first copies the whole image to the page file:
    # the payload is read where the image lies, and a share or stick gone mid-way would end the installation
    # with an in-page error. The flags are set after the link, so the header's checksum must be set anew.
    local stored computed
    stored="$(sed -n 's/^CheckSum\s*\([0-9a-fA-F]*\)$/\1/p' <<< "$headers")"
    computed="$(pe_checksum "$exe")"
    if grep -q 'copy to swap file if on removable media' <<< "$headers" && grep -q 'copy to swap file if on network media' <<< "$headers" \
       && [ -n "$stored" ] && [ "$stored" = "$computed" ]; then
        pass "Plugstall.exe runs from the page file when started from a share or a removable drive; its header checksum is right"
    else
        fail "Plugstall.exe runs from the page file when started from a share or a removable drive; its header checksum is right" \
             "$(grep -A12 '^Characteristics' <<< "$headers" | tr '\n' ' '), checksum ${stored:-none}, computed $computed"
    fi

    # Linked statically, and it runs elevated from the Downloads folder, where Windows looks first for any
    # DLL that is not one of its known DLLs: the import table names only known DLLs, and comctl32, which
    # the manifest's side-by-side dependency finds. Every other DLL is delay-loaded from the system folder.
    imports="$(sed -n 's/^\s*DLL Name: //p' <<< "$headers" | tr '[:upper:]' '[:lower:]' | sort -u)"
    unexpected="$(grep -vxE "$(tr ' ' '|' <<< "${allowedImports[*]}")" <<< "$(sed 's/\.dll$//' <<< "$imports")")"
    if [ -n "$imports" ] && [ -z "$unexpected" ]; then
        pass "Plugstall.exe imports only Windows' known DLLs and comctl32 ($(tr '\n' ' ' <<< "$imports" | sed 's/ $//'))"
    else
        fail "Plugstall.exe imports only Windows' known DLLs and comctl32" "it also imports: $(tr '\n' ' ' <<< "$unexpected")"
    fi

    # The process confines the DLL search to the system folder before anything else runs: its entry point
    # is platform/WindowsEntryPoint.cpp's, not the C runtime's.
    local entry base symbol
    entry="$(sed -n 's/^AddressOfEntryPoint\s*\([0-9a-fA-F]*\)$/\1/p' <<< "$headers")"
    base="$(sed -n 's/^ImageBase\s*\([0-9a-fA-F]*\)$/\1/p' <<< "$headers")"
    symbol="$(i686-w64-mingw32-nm "$exe.debug" 2> /dev/null | sed -n 's/^\([0-9a-f]*\) T _plugstallEntryPoint$/\1/p')"
    if [ -n "$entry" ] && [ -n "$symbol" ] && [ $((16#$entry + 16#$base)) -eq $((16#$symbol)) ]; then
        pass "Plugstall.exe starts in plugstallEntryPoint, which restricts the DLL search before the C runtime starts"
    else
        fail "Plugstall.exe starts in plugstallEntryPoint" "entry point ${entry:-?} + ${base:-?}, plugstallEntryPoint at ${symbol:-none}"
    fi

    # No network code: no network DLL, no WinINet, HTTP, FTP or Winsock function, neither imported nor named
    # for GetProcAddress (both would be strings in the file).
    local found
    found="$({ strings -a "$exe"; strings -a -el "$exe"; } | grep -oiE "$(tr ' ' '|' <<< "${networkNames[*]}")" | sort -uf | tr '\n' ' ')"
    if [ -z "$found" ]; then
        pass "Plugstall.exe carries no network code (no WinINet, HTTP, FTP or Winsock name in it)"
    else
        fail "Plugstall.exe carries no network code" "it names: $found"
    fi
}

# The Setup Log's "Compilation date:" is the moment of the last commit (SOURCE_DATE_EPOCH when the build was
# given one): juce_core carries it as __DATE__ and __TIME__ in UTC, and it is the header's time stamp.
check_compilation_date() {
    local epoch stamp date time
    epoch="${SOURCE_DATE_EPOCH:-$(git -C "$repo" log -1 --format=%ct 2> /dev/null)}"
    epoch="${epoch:-1704067200}"
    date="$(LC_ALL=C date -u -d "@$epoch" '+%b %e %Y')"
    time="$(date -u -d "@$epoch" '+%H:%M:%S')"
    stamp="$(TZ=UTC $objdump -p "$exe" 2> /dev/null | sed -n 's/^Time\/Date\s*//p')"
    if grep -qaF "$date" "$exe" && grep -qaF "$time" "$exe" \
       && [ "$(LC_ALL=C date -u -d "$stamp UTC" +%s 2> /dev/null)" = "$epoch" ]; then
        pass "Plugstall.exe is dated $date $time UTC, the last commit's moment"
    else
        fail "Plugstall.exe is dated $date $time UTC, the last commit's moment" \
             "its __DATE__ $(grep -aoE '(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [ 0-9][0-9] [0-9]{4}' "$exe" | head -n 1), header $stamp"
    fi
}

# The Setup Log names the JUCE the program was built with: the build's own 7.0.5, Debian's 7.0.5+ds-1, the same
# on every Debian release the build runs on (never the machine's own JUCE).
check_framework() {
    local carried
    carried="$(strings -a "$exe" | grep -E '^(JUCE v|Debian [0-9])' | sort -u)"
    if grep -qxF "JUCE v7.0.5" <<< "$carried" && grep -qxF "Debian 7.0.5+ds-1" <<< "$carried"; then
        pass "Plugstall.exe is built with JUCE v7.0.5 (Debian 7.0.5+ds-1), as its Setup Log says"
    else
        fail "Plugstall.exe is built with JUCE v7.0.5 (Debian 7.0.5+ds-1)" \
             "it carries: $(tr '\n' ' ' <<< "$carried")"
    fi
}

check_resources() {
    local list manifest version ids icon group sizes
    list="$(wrestool -l "$exe" 2>&1)"

    manifest="$(wrestool -x --raw --type=24 --name=1 "$exe" 2> /dev/null | tr -d '\r')"
    local missing=""
    for want in 'level="requireAdministrator"' 'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' \
                e2011457-1546-43c5-a5fe-008deee3d3f0 35138b9a-5d96-4fbd-8e2d-a2440225f93a \
                4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38 1f676c76-80e1-4239-95bb-83d0f6d0da78 \
                8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a; do
        grep -q -- "$want" <<< "$(tr -s ' \n' ' ' <<< "$manifest")" || missing+=" $want"
    done
    if [ -n "$manifest" ] && [ -z "$missing" ]; then
        pass "manifest: requireAdministrator, Common-Controls 6.0.0.0, Vista to 10"
    else
        fail "manifest: requireAdministrator, Common-Controls 6.0.0.0, Vista to 10" "missing:$missing"
    fi

    # Deep content libraries: paths of 260 characters or more work where the user's Windows allows them.
    local longPaths='<application xmlns="urn:schemas-microsoft-com:asm.v3"> <windowsSettings> <longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">true</longPathAware> </windowsSettings> </application>'
    if grep -qF -- "$longPaths" <<< "$(tr -s ' \n' ' ' <<< "$manifest")"; then
        pass "manifest: long-path aware (longPathAware true in the asm.v3 application's windowsSettings)"
    else
        fail "manifest: long-path aware" "no $longPaths in: $(tr -s ' \n' ' ' <<< "$manifest" | grep -o '<application .*' | head -c 300)"
    fi

    wrestool -x --raw --type=16 "$exe" > "$work/version.res" 2> /dev/null
    version="$(strings -el "$work/version.res" | tr '\n' '|')"
    # The translation table holds 0x0409 (US English) and 1252 as two little-endian words.
    if grep -q '|040904E4|' <<< "|$version" && grep -q 'FileDescription|Plugstall|' <<< "$version" \
       && grep -q 'ProductName|Plugstall|' <<< "$version" && grep -q 'FileVersion|1.0.0|' <<< "$version" \
       && grep -q 'ProductVersion|1.0.0|' <<< "$version" \
       && od -An -tx1 -v "$work/version.res" | tr -d '\n' | grep -q ' 09 04 e4 04'; then
        pass "version information: Plugstall 1.0.0, US English, code page 1252"
    else
        fail "version information: Plugstall 1.0.0, US English, code page 1252" "$version"
    fi

    for group in IDI_ICON1 IDI_ICON2; do
        icon="$work/$group.ico"
        wrestool -x --type=14 --name="$group" "$exe" > "$icon" 2> /dev/null
        sizes="$(icotool -l "$icon" 2> /dev/null | sed -n 's/.*--width=\([0-9]*\) --height=\1 .*/\1/p' | sort -n | tr '\n' ' ')"
        if [ "$sizes" = "16 32 48 256 " ]; then
            pass "icon group $group with 16, 32, 48 and 256 pixel images"
        else
            fail "icon group $group with 16, 32, 48 and 256 pixel images" "found: ${sizes:-none} (${list//$'\n'/; })"
        fi
    done
}

# A maker's PLUGSTALL_PAYLOAD that is missing, or a folder, stops the build at once, naming it.
check_bad_payload() {
    local payload="$1" expected="$2" output
    output="$(cmake -S "$repo" -B "$work/bad-payload" -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/WindowsToolchain.cmake" \
              -DPLUGSTALL_HOST_TOOLS="$build32/host-tools" -DPLUGSTALL_PAYLOAD="$payload" 2>&1)"
    local status=$?
    rm -rf "$work/bad-payload"
    if [ $status -ne 0 ] && grep -qF "PLUGSTALL_PAYLOAD \"$payload\" $expected" <<< "$(tr -s ' \n' ' ' <<< "$output")"; then
        pass "PLUGSTALL_PAYLOAD that $expected stops the build"
    else
        fail "PLUGSTALL_PAYLOAD that $expected stops the build" "$(tail -5 <<< "$output")"
    fi
}

if [ -f "$exe" ]; then
    check_executable
    check_compilation_date
    check_framework
    check_resources
    check_bad_payload "$work/no such product.zip" "does not exist"
    mkdir -p "$work/a folder.zip"
    check_bad_payload "$work/a folder.zip" "is a folder, not a ZIP file"
else
    fail "the 32-bit build" "$exe is missing: run scripts/build-windows.sh first"
fi

#==============================================================================
# The program itself, under Wine: here or in the guest, the same cases on the same files.
share="$work/share"
mkdir -p "$share"
for program in Plugstall.exe wine-test/PlugstallNoVersion.exe wine-test/PlugstallNoAax.exe wine-test/PlugstallModern.exe \
               wine-test/PlugstallLibraryUpdate.exe wine-test/PlugstallLetterCase.exe wine-test/plugstall_symlink_check.exe \
               wine-test/plugstall_hold_file.exe; do
    cp "$build32/$program" "$share/" 2> /dev/null
done
cp tests/wine/cases.sh tests/wine/wine-env.sh tests/wine/planted-dlls.sh "$share/"
# The big library's installer (not built by default) and the probe that asks its window for answers.
cmake --build "$build32" --target PlugstallBigLibrary > "$work/big-library.log" 2>&1 \
    && cp "$build32/wine-test/PlugstallBigLibrary.exe" "$share/" \
    || fail "the installer of the big library" "$(tail -n 3 "$work/big-library.log" | tr '\n' ' ')"
i686-w64-mingw32-gcc -O2 -o "$share/answer_probe.exe" tests/wine/AnswerProbe.c > "$work/answer-probe.log" 2>&1 \
    || fail "the answer probe" "$(tail -n 3 "$work/answer-probe.log" | tr '\n' ' ')"

. tests/wine/damage.sh
damage_entry "$build32/Plugstall.exe" "VST3 64bit/Brivance.vst3" "$share/PlugstallDamaged.exe" \
    || fail "a damaged copy of Plugstall.exe" "no stored entry \"VST3 64bit/Brivance.vst3\" found in it"
# The stand-ins of the planted-DLL case, built here: the guest has no compiler.
. tests/wine/planted-dlls.sh
build_planted_dlls "$share/planted" > "$work/planted-dlls.log" 2>&1 \
    || fail "the stand-in DLLs of the planted-DLL case" "$(tail -n 3 "$work/planted-dlls.log" | tr '\n' ' ')"
mkdir -p "$share/restart-manager"
i686-w64-mingw32-gcc -shared -O2 -Wall -Werror -o "$share/restart-manager/rstrtmgr.dll" tests/wine/RestartManagerStandIn.c \
    -Wl,--kill-at -static-libgcc > "$work/restart-manager.log" 2>&1 \
    || fail "the stand-in Restart Manager" "$(tail -n 3 "$work/restart-manager.log" | tr '\n' ' ')"

. tests/wine/run-cases.sh
wine_where

if [ -z "$wineWhere" ]; then
    echo "      Under this machine's Wine:"
    run_cases "$share" || fail "under Wine" "$casesFailure"
else
    echo "      Under Wine $wineWhere:"
    if run_cases "$share"; then
        cat "$share/results/results.txt" 2> /dev/null
    else
        fail "under Wine $wineWhere" "$casesFailure"
    fi
    # The guest's own faults, with the kernel of the image just used.
    faults="$(tests/wine/guest-faults.sh "${XDG_CACHE_HOME:-$HOME/.cache}/plugstall/wine-guest/$(tests/wine/guest.sh --key)")"
    echo "$faults"
    passed=$((passed + $(grep -c '^PASS ' <<< "$faults")))
    failed=$((failed + $(grep -c '^FAIL ' <<< "$faults")))
fi

rm -rf "$out"
mkdir -p "$out"
cp -r "$share/results/." "$out/" 2> /dev/null
cp "$share/cases.log" "$share/prepare.log" "$out/" 2> /dev/null
results="$out/results.txt"
if [ ! -f "$results" ]; then
    [ $failed -gt 0 ] || fail "under Wine" "the cases left no results"
elif ! grep -q '^END ' "$results"; then
    fail "under Wine" "the cases ended early: $(tail -n 3 "$out/cases.log" 2> /dev/null | tr '\n' ' ')"
fi
passed=$((passed + $(grep -c '^PASS ' "$results" 2> /dev/null)))
failed=$((failed + $(grep -c '^FAIL ' "$results" 2> /dev/null)))

echo "      (Windows tests took $((SECONDS - startTime)) s; results and screenshots in $out)"
echo "Wine: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
