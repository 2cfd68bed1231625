#!/usr/bin/env bash
# End-to-end tests of the Windows build: what the executable carries, and the real program under Wine, in
# Wine prefixes and on an Xvfb display of its own, driven from outside with xdotool. Everything it starts
# is stopped and removed at the end.
#
#   tests/wine/run.sh [32-bit build folder] [64-bit build folder]
#
# Defaults: build-windows32 and build-windows64 (scripts/build-windows.sh). The product is the 32-bit build.
# A machine whose kernel runs no 32-bit code cannot start it under Wine at all; there the cases that need
# the 32-bit program are reported as skipped with the reason, and the cases that do not depend on the
# bitness run on the 64-bit build of the same sources, if it was built.
# Screenshots go to <32-bit build folder>/wine-screenshots/.
set -uo pipefail
cd "$(dirname "$0")/../.."
repo="$PWD"
build32="$(realpath -m "${1:-build-windows32}")"
build64="$(realpath -m "${2:-build-windows64}")"
shots="$build32/wine-screenshots"
work="$(mktemp -d /tmp/plugstall-wine.XXXXXX)"
mkdir -p "$shots"

passed=0
failed=0
skipped=0
startTime=$SECONDS

pass() { passed=$((passed + 1)); echo "PASS  $1"; }
fail() { failed=$((failed + 1)); echo "FAIL  $1${2:+: $2}"; }
skip() { skipped=$((skipped + 1)); echo "SKIP  $1: $2"; }

#==============================================================================
# What the executable carries: checked on the file itself, on any machine.
exe="$build32/Plugstall.exe"
objdump=i686-w64-mingw32-objdump

check_executable() {
    local headers imports unexpected
    headers="$($objdump -p "$exe" 2> /dev/null)"

    if grep -q 'file format pei-i386' <<< "$headers" && grep -q 'Subsystem.*(Windows GUI)' <<< "$headers"; then
        pass "Plugstall.exe is a 32-bit Windows GUI program"
    else
        fail "Plugstall.exe is a 32-bit Windows GUI program" "$($objdump -f "$exe" 2>&1 | head -3)"
    fi

    # Linked statically: every DLL it imports is part of Windows itself.
    imports="$(sed -n 's/^\s*DLL Name: //p' <<< "$headers" | tr '[:upper:]' '[:lower:]' | sort -u)"
    unexpected="$(grep -vxE 'advapi32|comctl32|comdlg32|dxgi|gdi32|imm32|kernel32|msvcrt|ole32|oleaut32|rpcrt4|shell32|shlwapi|user32|uxtheme|version|wininet|winmm|ws2_32|wsock32' \
                  <<< "$(sed 's/\.dll$//' <<< "$imports")")"
    if [ -n "$imports" ] && [ -z "$unexpected" ]; then
        pass "Plugstall.exe needs no DLL beyond those of Windows"
    else
        fail "Plugstall.exe needs no DLL beyond those of Windows" "imports $(tr '\n' ' ' <<< "$unexpected")"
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
    check_resources
    check_bad_payload "$work/no such product.zip" "does not exist"
    mkdir -p "$work/a folder.zip"
    check_bad_payload "$work/a folder.zip" "is a folder, not a ZIP file"
else
    fail "the 32-bit build" "$exe is missing: run scripts/build-windows.sh first"
fi

#==============================================================================
# Under Wine.
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d" # no Mono or Gecko prompts; a crash ends the process
export WINEDEBUG=-all
wine32=/usr/lib/wine/wine
wine64=/usr/lib/wine/wine64

xvfbPid=""
prefixes=()

cleanup() {
    for prefix in "${prefixes[@]}"; do
        WINEPREFIX="$prefix" /usr/lib/wine/wineserver -k 2> /dev/null
    done
    [ -z "$xvfbPid" ] || kill "$xvfbPid" 2> /dev/null
    rm -rf "$work"
}
trap cleanup EXIT

can_run() {
    [ -x "$1" ] && timeout 20 "$1" --version > /dev/null 2>&1
}

start_display() {
    local displayFile="$work/display"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3> "$displayFile" 2> "$work/xvfb.log" &
    xvfbPid=$!
    for _ in $(seq 100); do
        [ -s "$displayFile" ] && break
        sleep 0.1
    done
    [ -s "$displayFile" ] || { echo "Xvfb did not start: $(cat "$work/xvfb.log")" >&2; return 1; }
    export DISPLAY=":$(head -n 1 "$displayFile")"
}

# make_prefix <folder> <win32|win64> <loader>: a fresh prefix whose windows Wine manages itself, since there
# is no window manager (else every box that closes costs seconds).
make_prefix() {
    local prefix="$1" arch="$2" loader="$3" began=$SECONDS
    prefixes+=("$prefix")
    WINEPREFIX="$prefix" WINEARCH="$arch" "$loader" wineboot -i > "$prefix.log" 2>&1
    WINEPREFIX="$prefix" "$loader" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >> "$prefix.log" 2>&1
    WINEPREFIX="$prefix" /usr/lib/wine/wineserver -w
    echo "      ($arch prefix made in $((SECONDS - began)) s)"
    [ -f "$prefix/system.reg" ]
}

# start_installer <prefix> <loader> <exe>: starts it through cmd, which reports the whole exit code (the
# loader's own status keeps only its low byte). Sets installerPid and installerOut.
start_installer() {
    local prefix="$1" loader="$2" program="$3"
    installerOut="$work/run-$RANDOM.out"
    printf '@echo off\r\nstart "" /wait "%%~1"\r\necho PLUGSTALL_EXIT=%%ERRORLEVEL%%\r\n' > "$prefix/drive_c/run.bat"
    WINEPREFIX="$prefix" "$loader" cmd /c 'C:\run.bat' "Z:${program//\//\\}" > "$installerOut" 2>&1 &
    installerPid=$!
}

# wait_exit <seconds>: the installer's exit code, or "none" if it did not end in time.
wait_exit() {
    local deadline=$((SECONDS + $1))
    while kill -0 "$installerPid" 2> /dev/null && [ $SECONDS -lt $deadline ]; do
        sleep 0.2
    done
    if kill -0 "$installerPid" 2> /dev/null; then
        kill "$installerPid" 2> /dev/null
        echo none
        return
    fi
    sed -n 's/^PLUGSTALL_EXIT=\([0-9-]*\).*/\1/p' "$installerOut" | head -n 1
}

# wait_window <title> [seconds]: the X window of the top-level window with exactly this title.
wait_window() {
    local deadline=$((SECONDS + ${2:-60})) id
    while [ $SECONDS -lt $deadline ]; do
        id="$(xdotool search --onlyvisible --name "^$1\$" 2> /dev/null | head -n 1)"
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.3
    done
    return 1
}

# click_client <window> <x> <y>: a click at a point of the 800 x 600 client area. Wine draws the frame and
# title bar inside the X window, so the client area sits at the bottom centre of it.
click_client() {
    local width height border caption
    eval "$(xdotool getwindowgeometry --shell "$1")"
    width=$WIDTH
    height=$HEIGHT
    border=$(((width - 800) / 2))
    caption=$((height - 600 - border))
    xdotool mousemove --window "$1" $((border + $2)) $((caption + $3)) click 1
}

press_return() {
    xdotool windowfocus --sync "$1" 2> /dev/null
    xdotool key Return
}

screenshot() {
    import -window "$1" "$2" 2> /dev/null
}

# answer_box <title> [seconds]: presses the first button of the box with this title.
answer_box() {
    local id
    id="$(wait_window "$1" "${2:-60}")" || return 1
    sleep 0.3
    press_return "$id"
}

agree_licence() {
    local id
    id="$(wait_window Plugstall 60)" || return 1
    sleep 1
    [ -z "${1:-}" ] || screenshot "$id" "$1"
    click_client "$id" $((405 + 192)) $((510 + 40))
}

install_everything() {
    local id
    id="$(wait_window Plugstall 60)" || return 1
    # The rows are ready once the scan has revealed "Uninstall"; its search windows come and go by themselves.
    sleep 4
    [ -z "${1:-}" ] || screenshot "$id" "$1"
    click_client "$id" $((405 + 192)) $((510 + 40))
    answer_box "Please confirm the installation settings:" 60 || return 1
    answer_box "Installation has finished!" 120
}

uninstall_everything() {
    local id
    id="$(wait_window Plugstall 60)" || return 1
    sleep 4
    click_client "$id" 745 90
    answer_box "Uninstalling: " 60 || return 1
    answer_box "Uninstallation has finished!" 120
}

#------------------------------------------------------------------------------
# Cases that do not depend on the bitness: they run on whichever build this machine can start.

case_no_version() { # <prefix> <loader> <build>
    local code
    if [ ! -f "$3/wine-test/PlugstallNoVersion.exe" ]; then
        fail "$4: payload without a version" "$3/wine-test/PlugstallNoVersion.exe is missing"
        return
    fi
    start_installer "$1" "$2" "$3/wine-test/PlugstallNoVersion.exe"
    if ! answer_box "Something went wrong" 60; then
        fail "$4: payload without a version" "no \"Something went wrong\" box"
        wait_exit 5 > /dev/null
        return
    fi
    code="$(wait_exit 60)"
    [ "$code" = 2002 ] && pass "$4: payload without a version: \"Something went wrong\", exit code 2002" \
                       || fail "$4: payload without a version" "exit code $code, expected 2002"
}

case_licence_cancel() { # <prefix> <loader> <build> <label> [screenshot]
    local id code
    start_installer "$1" "$2" "$3/Plugstall.exe"
    if ! id="$(wait_window Plugstall 60)"; then
        fail "$4: licence page, Cancel" "no window titled Plugstall"
        wait_exit 5 > /dev/null
        return
    fi
    sleep 2
    [ -z "${5:-}" ] || screenshot "$id" "$5"
    click_client "$id" $((10 + 192)) $((510 + 40))
    code="$(wait_exit 30)"
    [ "$code" = 0 ] && pass "$4: licence page shown; its Cancel ends the program with exit code 0" \
                    || fail "$4: licence page, Cancel" "exit code $code, expected 0"
}

case_main_page_cancel() { # <prefix> <loader> <build> <label> [screenshot]
    local id code
    start_installer "$1" "$2" "$3/Plugstall.exe"
    if ! agree_licence || ! id="$(wait_window Plugstall 60)"; then
        fail "$4: I Agree, main page, Cancel" "no window titled Plugstall"
        wait_exit 5 > /dev/null
        return
    fi
    sleep 4
    [ -z "${5:-}" ] || screenshot "$id" "$5"
    click_client "$id" $((10 + 192)) $((510 + 40))
    code="$(wait_exit 30)"
    [ "$code" = 0 ] && pass "$4: I Agree shows the main page; its Cancel ends the program with exit code 0" \
                    || fail "$4: I Agree, main page, Cancel" "exit code $code, expected 0"
}

case_symlink() { # <prefix> <loader> <build> <label>
    local output
    output="$(WINEPREFIX="$1" timeout 60 "$2" "$3/wine-test/plugstall_symlink_check.exe" 'C:\symlinks' 2>&1 | tr -d '\r')"
    if [ $? -eq 0 ]; then
        pass "$4: File::createSymbolicLink reports a link exactly when one was made ($(tr '\n' ';' <<< "$output"))"
    else
        fail "$4: File::createSymbolicLink" "$output"
    fi
}

#------------------------------------------------------------------------------
# The product in a 64-bit and a 32-bit Windows.

expect_files() { # <label> <prefix> <present|absent> <path>...
    local label="$1" drive="$2/drive_c" want="$3" wrong=""
    shift 3
    for path in "$@"; do
        if [ "$want" = present ]; then [ -e "$drive/$path" ] || wrong+=" missing: $path;"
        else [ ! -e "$drive/$path" ] || wrong+=" still there: $path;"; fi
    done
    [ -z "$wrong" ] && pass "$label" || fail "$label" "$wrong"
}

vst32_x86="Program Files (x86)/VSTPlugins/Vantrel/Brivance.dll"
vst64="Program Files/VSTPlugins/Vantrel/Brivance.dll"
vst3_32_x86="Program Files (x86)/Common Files/VST3/Vantrel/Brivance.vst3"
vst3_64="Program Files/Common Files/VST3/Vantrel/Brivance.vst3"
aax="Program Files/Common Files/Avid/Audio/Plug-Ins/Vantrel/Brivance.aaxplugin"
library="ProgramData/Vantrel/Brivance/Library.Brivance"

case_install_64() { # <prefix>
    local prefix="$1" code settings writable
    mkdir -p "$prefix/drive_c/Program Files/Common Files/Avid/Audio/Plug-Ins"
    start_installer "$prefix" "$wine32" "$build32/Plugstall.exe"
    if ! agree_licence "$shots/licence-page.png" || ! install_everything "$shots/main-page.png"; then
        fail "64-bit Windows: install" "the flow did not reach \"Installation has finished!\""
        wait_exit 5 > /dev/null
        return 1
    fi
    code="$(wait_exit 60)"
    [ "$code" = 0 ] && pass "64-bit Windows: I Agree, Install Now!, confirm, finished, exit code 0" \
                    || fail "64-bit Windows: install" "exit code $code, expected 0"

    expect_files "64-bit Windows: every format and the library at its Windows place" "$prefix" present \
                 "$vst32_x86" "$vst64" "$vst3_32_x86" "$vst3_64" "$aax" "$library"

    writable="$(find "$prefix/drive_c/$aax" -type f -perm /222 2> /dev/null)"
    [ -d "$prefix/drive_c/$aax" ] && [ -z "$writable" ] && pass "64-bit Windows: the AAX package is read-only" \
        || fail "64-bit Windows: the AAX package is read-only" "writable: $writable"

    settings="$(ls "$prefix"/drive_c/users/*/AppData/Roaming/Vantrel/Plugstall/Plugstall.settings 2> /dev/null | head -n 1)"
    local missing=""
    for key in VST_32 VST_64 VST3_32 VST3_64 AAX_64; do
        grep -q "InstallLocation_Brivance_$key" "$settings" 2> /dev/null || missing+=" InstallLocation_Brivance_$key"
    done
    [ -n "$settings" ] && [ -z "$missing" ] \
        && pass "64-bit Windows: C:\\users\\<user>\\AppData\\Roaming\\Vantrel\\Plugstall\\Plugstall.settings holds the keys" \
        || fail "64-bit Windows: the settings file" "${settings:-no Plugstall.settings}; missing:$missing"
}

case_uninstall_64() { # <prefix>
    local prefix="$1" code
    start_installer "$prefix" "$wine32" "$build32/Plugstall.exe"
    if ! agree_licence || ! uninstall_everything; then
        fail "64-bit Windows: second start uninstalls" "the flow did not reach \"Uninstallation has finished!\""
        wait_exit 5 > /dev/null
        return
    fi
    code="$(wait_exit 60)"
    [ "$code" = 0 ] || fail "64-bit Windows: second start uninstalls" "exit code $code, expected 0"
    expect_files "64-bit Windows: a second start uninstalls everything again" "$prefix" absent \
                 "$vst32_x86" "$vst64" "$vst3_32_x86" "$vst3_64" "$aax" "$library"
}

case_install_32() { # <prefix>
    local prefix="$1" code
    start_installer "$prefix" "$wine32" "$build32/Plugstall.exe"
    if ! agree_licence || ! install_everything "$shots/main-page-32-bit-windows.png"; then
        fail "32-bit Windows: install" "the flow did not reach \"Installation has finished!\""
        wait_exit 5 > /dev/null
        return
    fi
    code="$(wait_exit 60)"
    [ "$code" = 0 ] || fail "32-bit Windows: install" "exit code $code, expected 0"
    expect_files "32-bit Windows: the 32-bit formats and the library are installed" "$prefix" present \
                 "Program Files/VSTPlugins/Vantrel/Brivance.dll" "Program Files/Common Files/VST3/Vantrel/Brivance.vst3" \
                 "$library"
    # The three 64-bit rows are disabled: nothing 64-bit is written, and there is no second Program Files.
    expect_files "32-bit Windows: the 64-bit rows write nothing" "$prefix" absent \
                 "Program Files (x86)" "Program Files/Common Files/Avid/Audio/Plug-Ins/Vantrel"
}

#------------------------------------------------------------------------------
if ! command -v xdotool > /dev/null || ! command -v Xvfb > /dev/null || [ ! -x "$wine64" ]; then
    skip "under Wine" "Wine, Xvfb or xdotool is not installed (scripts/install-deps.sh windows)"
elif ! start_display; then
    fail "under Wine" "no display"
else
    reason32="this machine's kernel runs no 32-bit code (IA-32 emulation is off), so Wine cannot start a 32-bit program"
    if can_run "$wine32"; then
        prefix="$work/win64"
        if make_prefix "$prefix" win64 "$wine64"; then
            case_no_version "$prefix" "$wine32" "$build32" "32-bit build"
            case_licence_cancel "$prefix" "$wine32" "$build32" "32-bit build"
            case_symlink "$prefix" "$wine32" "$build32" "32-bit build"
            case_install_64 "$prefix" && case_uninstall_64 "$prefix"
        else
            fail "64-bit Wine prefix" "$(tail -5 "$prefix.log")"
        fi

        prefix="$work/win32"
        if make_prefix "$prefix" win32 "$wine32"; then
            case_install_32 "$prefix"
        else
            fail "32-bit Wine prefix" "$(tail -5 "$prefix.log")"
        fi
    else
        for name in "payload without a version (exit code 2002)" "licence page and its Cancel" \
                    "File::createSymbolicLink" "install in 64-bit Windows" "settings file" \
                    "second start uninstalls" "install in 32-bit Windows"; do
            skip "32-bit build under Wine: $name" "$reason32"
        done

        if [ -f "$build64/Plugstall.exe" ] && can_run "$wine64"; then
            echo "      The cases that do not depend on the bitness run on the 64-bit build of the same sources."
            prefix="$work/win64"
            if make_prefix "$prefix" win64 "$wine64"; then
                case_no_version "$prefix" "$wine64" "$build64" "64-bit build"
                case_licence_cancel "$prefix" "$wine64" "$build64" "64-bit build" "$shots/licence-page.png"
                case_main_page_cancel "$prefix" "$wine64" "$build64" "64-bit build" "$shots/main-page.png"
                case_symlink "$prefix" "$wine64" "$build64" "64-bit build"
            else
                fail "64-bit Wine prefix" "$(tail -5 "$prefix.log")"
            fi
        else
            skip "64-bit build under Wine" "no $build64/Plugstall.exe (WINDOWS_ARCH=x86_64 scripts/build-windows.sh)"
        fi
    fi
fi

echo "      (Windows tests took $((SECONDS - startTime)) s; screenshots in $shots)"
echo "Wine: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
