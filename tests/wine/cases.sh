#!/usr/bin/env bash
# The end-to-end cases of the 32-bit Plugstall.exe under Wine, driven from outside as a person would: xdotool
# on the real window, the real process and its full Windows exit code. The same script runs on a machine
# whose kernel runs 32-bit code (tests/wine/run.sh) and inside the test guest elsewhere (tests/wine/guest.sh).
#
#   cases.sh <input folder> <results folder>
#
# The input folder holds Plugstall.exe (the sample product), PlugstallNoVersion.exe, PlugstallNoAax.exe,
# PlugstallDamaged.exe (Plugstall.exe with one byte of its payload inverted), PlugstallModern.exe (the sample with
# VST3 bundles and CLAP), PlugstallBigLibrary.exe (the sample with a library of 200 MB), answer_probe.exe,
# plugstall_symlink_check.exe, plugstall_hold_file.exe, wine-env.sh, planted-dlls.sh, planted/ (the stand-in
# DLLs it names) and restart-manager/rstrtmgr.dll (a Restart Manager that names programs).
# PLUGSTALL_PREFIX_TEMPLATES names a folder with a win64/ and a win32/ prefix to start from; without it they
# are made first. Each group of cases starts from a clean copy of its template. The results folder gets
# results.txt (one PASS or FAIL line per case, then an END line) and the screenshots. Needs Wine, Xvfb,
# xdotool and imagemagick.
set -uo pipefail
results="$(realpath -m "$2")"
mkdir -p "$results"
work="$(mktemp -d /tmp/plugstall-cases.XXXXXX)"

# The programs run from a local copy: in the guest the input folder is a 9p share, from which Wine cannot
# map a program's pages (it crashed at its entry point, "page fault on read access to 00000001").
inputs="$work/inputs"
cp -r "$(realpath "$1")/." "$inputs/" || { echo "cannot copy the programs from $1" >&2; exit 1; }
rm -rf "$inputs/results"
. "$inputs/wine-env.sh"
[ ! -f "$inputs/planted-dlls.sh" ] || . "$inputs/planted-dlls.sh"

resultFile="$results/results.txt"
: > "$resultFile"
passed=0
failed=0

pass() { passed=$((passed + 1)); echo "PASS  $1" | tee -a "$resultFile"; }
# A failure keeps what Wine printed for the program last started, beside the results.
fail() {
    failed=$((failed + 1))
    echo "FAIL  $1${2:+: $2}" | tee -a "$resultFile"
    [ -z "${installerOut:-}" ] || cp "$installerOut" "$results/" 2> /dev/null
}

prefixes=()
xvfbPid=""
cleanup() {
    for prefix in ${prefixes[@]+"${prefixes[@]}"}; do
        drop_prefix "$prefix"
    done
    [ -z "$xvfbPid" ] || kill "$xvfbPid" 2> /dev/null
    rm -rf "$work"
}
trap cleanup EXIT

#------------------------------------------------------------------------------
# The program and its windows.

# start_installer <prefix> <exe>: starts it through cmd, which reports the whole exit code (the loader's own
# status keeps only its low byte). <exe> is a path on this machine or a Windows path (C:\...). Wine's debug
# channels and DLL overrides are installerDebug and installerOverrides when set; what Wine prints goes to a
# new file in installerOutDir (default: the work folder). Sets installerPid and installerOut.
start_installer() {
    local prefix="$1" program="$2"
    [[ "$program" == [A-Za-z]:\\* ]] || program="Z:${program//\//\\}"
    installerOut="${installerOutDir:-$work}/run-$RANDOM.out"
    printf '@echo off\r\nstart "" /wait "%%~1"\r\necho PLUGSTALL_EXIT=%%ERRORLEVEL%%\r\n' > "$prefix/drive_c/run.bat"
    WINEPREFIX="$prefix" WINEDEBUG="${installerDebug:-$WINEDEBUG}" WINEDLLOVERRIDES="${installerOverrides:-$WINEDLLOVERRIDES}" \
        "$wine32" cmd /c 'C:\run.bat' "$program" > "$installerOut" 2>&1 &
    installerPid=$!
}

# wait_exit <seconds>: the installer's exit code, or "none" if it did not end in time (it is then ended).
wait_exit() {
    local deadline=$((SECONDS + $1 * timeScale))
    while kill -0 "$installerPid" 2> /dev/null && [ $SECONDS -lt $deadline ]; do
        sleep 0.2
    done
    if kill -0 "$installerPid" 2> /dev/null; then
        WINEPREFIX="$currentPrefix" "$wineserver" -k 2> /dev/null
        kill "$installerPid" 2> /dev/null
        echo none
        return
    fi
    sed -n 's/^PLUGSTALL_EXIT=\([0-9-]*\).*/\1/p' "$installerOut" | head -n 1
}

# Every wait below is multiplied by timeScale: an emulated guest on a busy machine starts a program many times
# more slowly than this machine's own Wine, so the bounds follow a measured start of cmd in a clean prefix.
timeScale=1
measure_speed() {
    local began=$SECONDS
    use_prefix win64 speed
    WINEPREFIX="$currentPrefix" timeout 900 "$wine32" cmd /c exit > /dev/null 2>&1
    timeScale=$(((SECONDS - began) / 5 + 1))
    drop_prefix "$currentPrefix"
    echo "      (cmd started in a clean prefix in $((SECONDS - began)) s: waits are scaled by $timeScale)"
}

# wait_window <title> [seconds]: the X window of the visible top-level window with exactly this title, once
# Wine has given it its full size (it first maps windows at 128 x 128) and it stays.
wait_window() {
    local deadline=$((SECONDS + ${2:-120} * timeScale)) id WIDTH HEIGHT
    while [ $SECONDS -lt $deadline ]; do
        id="$(xdotool search --onlyvisible --name "^$1\$" 2> /dev/null | tail -n 1)"
        if [ -n "$id" ] && eval "$(xdotool getwindowgeometry --shell "$id" 2> /dev/null)" \
           && [ "${WIDTH:-0}" -gt 200 ] && [ "${HEIGHT:-0}" -gt 100 ]; then
            sleep 0.5
            xdotool getwindowgeometry "$id" > /dev/null 2>&1 && { echo "$id"; return 0; }
        fi
        sleep 0.3
    done
    return 1
}

# wait_settled [seconds]: until the main window is the only visible window for two seconds (the start-up
# scan's search windows have come and gone).
wait_settled() {
    local deadline=$((SECONDS + ${1:-120} * timeScale)) quiet=0
    while [ $SECONDS -lt $deadline ] && [ $quiet -lt 4 ]; do
        if [ "$(xdotool search --onlyvisible --name '.' 2> /dev/null | wc -l)" -eq 1 ]; then
            quiet=$((quiet + 1))
        else
            quiet=0
        fi
        sleep 0.5
    done
}

# click_client <window> <x> <y>: a click at a point of the 800 x 600 client area. Wine draws the frame and
# the title bar inside the X window, so the client area sits at the bottom centre of it.
click_client() {
    local WIDTH HEIGHT border caption
    eval "$(xdotool getwindowgeometry --shell "$1")"
    border=$(((WIDTH - 800) / 2))
    caption=$((HEIGHT - 600 - border))
    xdotool windowfocus --sync "$1" 2> /dev/null
    xdotool mousemove --window "$1" $((border + $2)) $((caption + $3)) click 1
}

# Buttons of the window, in client coordinates.
leftButton=(202 550)   # "Cancel" on both pages
rightButton=(597 550)  # "I Agree" on the licence page, "Install Now!" on the main page
uninstallButton=(745 90)

window_hash() {
    import -window "$1" rgb:- 2> /dev/null | md5sum
}

# click_until_changed <window> <x> <y>: clicks until the window shows something else, up to three times: on
# a busy machine an early click can be lost.
click_until_changed() {
    local before
    before="$(window_hash "$1")"
    for _ in 1 2 3; do
        click_client "$@"
        for _ in $(seq $((20 * timeScale))); do
            sleep 0.5
            [ "$(window_hash "$1")" != "$before" ] && return 0
        done
    done
    return 1
}

# click_until_box <window> <x> <y> <box title>: clicks until the box appears. "Install Now!" and "Uninstall"
# do nothing until the start-up scan has given the rows their folders.
click_until_box() {
    local deadline=$((SECONDS + 180 * timeScale)) box
    while [ $SECONDS -lt $deadline ]; do
        click_client "$1" "$2" "$3"
        box="$(wait_window "$4" 8)" && { echo "$box"; return 0; }
    done
    return 1
}

# answer_box <title> [seconds]: presses the first button of the box with this title; Return does that.
answer_box() {
    local id=""
    id="$(wait_window "$1" "${2:-120}")" || return 1
    sleep 0.5
    xdotool windowfocus --sync "$id" 2> /dev/null
    xdotool key Return
}

screenshot() { # <file name> [window]: the window, or the whole screen with any box over the window
    import -window "${2:-root}" "$results/$1" 2> /dev/null
}

# Where each row's label lies, in screen order (left column first): six rows in three grid rows, or seven
# (with CLAP) in four shorter ones.
sixRows=("Library 38 122" "VST_32 433 122" "VST_64 38 255" "VST3_32 433 255" "VST3_64 38 388" "AAX_64 433 388")
sevenRows=("Library 38 115" "VST_32 433 115" "VST_64 38 215" "VST3_32 433 215" "VST3_64 38 315" "CLAP_64 433 315"
           "AAX_64 38 415")

# dimmed_rows <window screenshot> [row label places...]: the rows whose label has no full-white pixel, which is
# how a disabled row ("(not enabled)", half opacity) is drawn. Default: the six rows.
dimmed_rows() {
    local shot="$results/$1" width height border caption dimmed="" lit rows
    shift
    rows=("$@")
    [ ${#rows[@]} -gt 0 ] || rows=("${sixRows[@]}")
    read -r width height <<< "$(identify -format '%w %h' "$shot" 2> /dev/null)"
    border=$((((${width:-806}) - 800) / 2))
    caption=$((${height:-625} - 600 - border))
    for row in "${rows[@]}"; do
        set -- $row
        lit="$(convert "$shot" -crop "340x20+$((border + $2))+$((caption + $3))" -colorspace Gray -threshold 86% \
               -format '%[fx:mean > 0.002]' info: 2> /dev/null)"
        [ "$lit" = 1 ] || dimmed+="$1 "
    done
    echo "$dimmed"
}

agree_licence() { # [screenshot name]
    local id=""
    id="$(wait_window Plugstall)" || return 1
    sleep 1
    [ -z "${1:-}" ] || screenshot "$1" "$id"
    click_until_changed "$id" "${rightButton[@]}"
}

#------------------------------------------------------------------------------
# The file system of a prefix.

drive() { echo "$currentPrefix/drive_c"; }

# tree_listing: every path under the folders where a product can land, one per line, folders marked.
tree_listing() {
    (cd "$(drive)" && find "Program Files" "Program Files (x86)" ProgramData \( -type d -printf '%p/\n' \) -o -printf '%p\n' 2> /dev/null | sort)
}

settings_file() {
    ls "$(drive)"/users/*/AppData/Roaming/Vantrel/Plugstall/Plugstall.settings 2> /dev/null | head -n 1
}

# missing_keys <row key suffix>...: the settings keys that the settings file lacks, both the product's own and
# the one shared by the maker's products for each row.
missing_keys() {
    local settings missing=""
    settings="$(settings_file)"
    for suffix in "$@"; do
        for name in "InstallLocation_Brivance_$suffix" "InstallLocation_$suffix"; do
            grep -q "name=\"$name\"" "$settings" 2> /dev/null || missing+=" $name"
        done
    done
    echo "$missing"
}

expect_files() { # <label> <present|absent> <path>...
    local label="$1" want="$2" wrong=""
    shift 2
    for path in "$@"; do
        if [ "$want" = present ]; then [ -e "$(drive)/$path" ] || wrong+=" missing: $path;"
        else [ ! -e "$(drive)/$path" ] || wrong+=" still there: $path;"; fi
    done
    [ -z "$wrong" ] && pass "$label" || fail "$label" "$wrong"
}

use_prefix() { # <template: win64|win32> <name>: a clean prefix for the next cases
    currentPrefix="$work/$2"
    prefixes+=("$currentPrefix")
    clean_prefix "$templates/$1" "$currentPrefix"
}

#------------------------------------------------------------------------------
# Cases in a 64-bit Windows that only start the program.

# case_refused <label> <exe> <box title> <exit code> [agree]: a payload built broken on purpose shows its box
# (after "I Agree" when asked) and ends the program with its full exit code.
case_refused() {
    local label="$1" box="$3" expected="$4" code
    start_installer "$currentPrefix" "$inputs/$2"
    if { [ -n "${5:-}" ] && ! agree_licence; } || ! answer_box "$box"; then
        give_up "$label" "no \"$box\" box${5:+ after I Agree}"
        return
    fi
    code="$(wait_exit 60)"
    [ "$code" = "$expected" ] && pass "$label: \"$box\", exit code $expected" \
                              || fail "$label" "exit code $code, expected $expected"
}

case_licence_cancel() {
    local id code
    start_installer "$currentPrefix" "$inputs/Plugstall.exe"
    if ! id="$(wait_window Plugstall)"; then
        give_up "licence page, Cancel" "no window titled Plugstall"
        return
    fi
    sleep 2
    screenshot licence-page.png "$id"
    click_client "$id" "${leftButton[@]}"
    code="$(wait_exit 60)"
    [ "$code" = 0 ] && pass "licence page shown; its Cancel ends the program with exit code 0" \
                    || fail "licence page, Cancel" "exit code $code, expected 0"
}

case_main_page_cancel() {
    local id code
    start_installer "$currentPrefix" "$inputs/Plugstall.exe"
    if ! agree_licence || ! id="$(wait_window Plugstall)"; then
        give_up "I Agree shows the main page" "the licence page did not go"
        return
    fi
    wait_settled
    screenshot main-page.png "$id"
    click_client "$id" "${leftButton[@]}"
    code="$(wait_exit 60)"
    [ "$code" = 0 ] && pass "I Agree shows the main page (main-page.png); its Cancel ends with exit code 0" \
                    || fail "I Agree, main page, Cancel" "exit code $code, expected 0"
    local dimmed
    dimmed="$(dimmed_rows main-page.png)"
    [ -z "$dimmed" ] && pass "64-bit Windows: all six rows are enabled" || fail "64-bit Windows: rows drawn disabled" "$dimmed"
}

case_symlink() {
    local output status
    output="$(WINEPREFIX="$currentPrefix" timeout 120 "$wine32" "$inputs/plugstall_symlink_check.exe" 'C:\symlinks' 2>&1 | tr -d '\r')"
    status=$?
    [ $status -eq 0 ] && pass "File::createSymbolicLink reports a link exactly when one was made ($(tr '\n' ';' <<< "$output"))" \
                      || fail "File::createSymbolicLink" "$(tr '\n' ';' <<< "$output")"
}

#------------------------------------------------------------------------------
# The product installed and removed.

vst32_x86="Program Files (x86)/VSTPlugins/Vantrel/Brivance.dll"
vst64="Program Files/VSTPlugins/Vantrel/Brivance.dll"
vst3_32_x86="Program Files (x86)/Common Files/VST3/Vantrel/Brivance.vst3"
vst3_64="Program Files/Common Files/VST3/Vantrel/Brivance.vst3"
avid="Program Files/Common Files/Avid/Audio/Plug-Ins"
aax="$avid/Vantrel/Brivance.aaxplugin"
library="ProgramData/Vantrel/Brivance/Library.Brivance"

# install_everything <confirmation screenshot> [main page screenshot]: I Agree, Install Now!, confirm, OK;
# prints the exit code. The program is installerProgram when set.
install_everything() {
    local id=""
    start_installer "$currentPrefix" "${installerProgram:-$inputs/Plugstall.exe}"
    if agree_licence && id="$(wait_window Plugstall)"; then
        wait_settled
        [ -z "${2:-}" ] || screenshot "$2" "$id"
    fi
    if [ -z "$id" ] || ! click_until_box "$id" "${rightButton[@]}" "Please confirm the installation settings:" > /dev/null; then
        wait_exit 5 > /dev/null
        echo "the confirmation did not appear"
        return
    fi
    sleep 1
    screenshot "$1"
    if ! answer_box "Please confirm the installation settings:" || ! answer_box "Installation has finished!" 300; then
        wait_exit 5 > /dev/null
        echo "no \"Installation has finished!\""
        return
    fi
    wait_exit 60
}

# uninstall_everything <program> <confirmation screenshot>: a second start; I Agree, Uninstall, confirm, OK;
# prints the exit code, or what went wrong.
uninstall_everything() {
    local id=""
    start_installer "$currentPrefix" "$1"
    if ! agree_licence || ! id="$(wait_window Plugstall)" \
       || ! click_until_box "$id" "${uninstallButton[@]}" "Uninstalling: " > /dev/null; then
        wait_exit 5 > /dev/null
        echo "no \"Uninstalling: \" box"
        return
    fi
    sleep 1
    screenshot "$2"
    if ! answer_box "Uninstalling: " || ! answer_box "Uninstallation has finished!" 300; then
        wait_exit 5 > /dev/null
        echo "no \"Uninstallation has finished!\""
        return
    fi
    wait_exit 60
}

case_install_64() {
    local code sizes missing
    mkdir -p "$(drive)/$avid"
    tree_listing > "$work/before-install"
    code="$(install_everything install-confirmation.png)"
    if [ "$code" != 0 ]; then
        fail "64-bit Windows: install" "${code:-no exit code}"
        return 1
    fi
    pass "64-bit Windows: I Agree, Install Now!, confirm, finished, exit code 0"

    expect_files "64-bit Windows: 32-bit formats under Program Files (x86), 64-bit ones under Program Files, the library" \
        present "$vst32_x86" "$vst64" "$vst3_32_x86" "$vst3_64" "$aax/Contents/x64/Brivance.aaxplugin" \
        "$aax/Contents/Win32/Brivance.aaxplugin" "$library/Readme.txt" "$library/Halls/Large Hall.vtl3"
    # The stand-in plug-ins differ in size by bitness, so a swap shows.
    sizes="$(stat -c %s "$(drive)/$vst32_x86" "$(drive)/$vst64" 2> /dev/null | tr '\n' ' ')"
    [ "$sizes" = "640000 760000 " ] && pass "64-bit Windows: the 32-bit and the 64-bit VST files are not swapped" \
                                    || fail "64-bit Windows: VST file sizes (32-bit, 64-bit)" "$sizes, expected 640000 760000"

    # The package folder's read-only attribute cannot be seen here: Wine 8 ignores that attribute on folders.
    # The Linux end-to-end test checks it.

    missing="$(missing_keys VST_32 VST_64 VST3_32 VST3_64 AAX_64 ContentLibrary)"
    [ -n "$(settings_file)" ] && [ -z "$missing" ] \
        && pass "64-bit Windows: AppData\\Roaming\\Vantrel\\Plugstall\\Plugstall.settings holds both keys of every row" \
        || fail "64-bit Windows: the settings file" "$(settings_file || true) missing:$missing"
    tree_listing > "$work/after-install"
}

# start_until_box <exe> <x> <y> <box title>: starts the program, agrees to the licence, and clicks the main
# page's button at <x> <y> until the box appears.
start_until_box() {
    local id
    start_installer "$currentPrefix" "$1"
    agree_licence && id="$(wait_window Plugstall)" && click_until_box "$id" "$2" "$3" "$4" > /dev/null
}

case_uninstall_64() {
    local code settings extra lost
    settings="$(settings_file)"
    cp "$settings" "$work/settings-before"
    # A file of the user's own in the library survives, and so does its folder.
    mkdir -p "$(drive)/$library/My Presets"
    echo mine > "$(drive)/$library/My Presets/mine.preset"

    code="$(uninstall_everything "$inputs/Plugstall.exe" uninstall-confirmation.png)"
    if ! [[ "$code" =~ ^-?[0-9]+$ ]]; then
        fail "64-bit Windows: second start uninstalls" "${code:-no exit code}"
        return
    fi
    [ "$code" = 0 ] && pass "64-bit Windows: a second start proposes the installed folders and uninstalls, exit code 0" \
                    || fail "64-bit Windows: second start uninstalls" "exit code $code, expected 0"

    # Exactly what the installation added is gone: what stays are the folders that held the plug-ins, which
    # the user chose, and the user's own file; a library folder that still holds a file keeps its subfolders.
    tree_listing > "$work/after-uninstall"
    for path in "$vst32_x86" "$vst64" "$vst3_32_x86" "$vst3_64" "$aax" "$library" "$library/My Presets/mine.preset/"; do
        while [ "$path" != . ]; do
            path="$(dirname "$path")"
            [ "$path" = . ] || echo "$path/"
        done
    done | sort -u > "$work/may-stay"
    echo "$library/My Presets/mine.preset" >> "$work/may-stay"
    extra="$(comm -13 "$work/before-install" "$work/after-uninstall" | grep -vxF -f "$work/may-stay" \
             | grep -vx "$library/.*/")"
    lost="$(comm -23 "$work/before-install" "$work/after-uninstall")"
    [ -z "$extra" ] && [ -z "$lost" ] && [ -f "$(drive)/$library/My Presets/mine.preset" ] \
        && pass "64-bit Windows: the uninstallation removes exactly what was installed and keeps the user's file" \
        || fail "64-bit Windows: what the uninstallation left" "left:$(tr '\n' ';' <<< "$extra") lost:$(tr '\n' ';' <<< "$lost")"
    cmp -s "$work/settings-before" "$settings" && pass "64-bit Windows: the settings file is byte-identical after it" \
                                                || fail "64-bit Windows: the settings file changed" "$(diff "$work/settings-before" "$settings" | head -5)"
}

# installed_files: every file where a product lands, and the settings file, with its MD5 sum.
installed_files() {
    (cd "$(drive)" && find "Program Files" "Program Files (x86)" ProgramData -type f -exec md5sum {} + 2> /dev/null | sort)
    md5sum "$(settings_file)" 2> /dev/null
}

# case_damaged: a damaged download of the installer (PlugstallDamaged.exe: one byte of the 64-bit VST3
# plug-in inverted inside its payload) started over the installation: "Install Now!" shows its box, the
# process ends with 4000, and every installed file is as it was, byte for byte.
case_damaged() {
    local label="64-bit Windows: a damaged download over the installation" code
    installed_files > "$work/before-damaged"
    if ! start_until_box "$inputs/PlugstallDamaged.exe" "${rightButton[@]}" "Damaged installer"; then
        give_up "$label" "no \"Damaged installer\" box after Install Now!"
        return
    fi
    sleep 1
    screenshot damaged-installer.png
    answer_box "Damaged installer"
    code="$(wait_exit 60)"
    installed_files > "$work/after-damaged"
    if [ "$code" = 4000 ] && cmp -s "$work/before-damaged" "$work/after-damaged"; then
        pass "$label: \"Damaged installer\", exit code 4000, every installed file as it was"
    else
        fail "$label" "exit code $code, expected 4000; changed: $(diff "$work/before-damaged" "$work/after-damaged" | head -5 | tr '\n' ';')"
    fi
}

case_install_32() {
    local code missing extra
    code="$(install_everything install-confirmation-32-bit-windows.png main-page-32-bit-windows.png)"
    if [ "$code" != 0 ]; then
        fail "32-bit Windows: install" "${code:-no exit code}"
        return
    fi
    pass "32-bit Windows: I Agree, Install Now!, confirm, finished, exit code 0"
    local dimmed
    dimmed="$(dimmed_rows main-page-32-bit-windows.png)"
    [ "$dimmed" = "VST_64 VST3_64 AAX_64 " ] \
        && pass "32-bit Windows: the three 64-bit rows are drawn \"(not enabled)\", the others are not" \
        || fail "32-bit Windows: the rows drawn \"(not enabled)\"" "${dimmed:-none}, expected VST_64 VST3_64 AAX_64"
    expect_files "32-bit Windows: the 32-bit formats and the library are installed" present \
        "Program Files/VSTPlugins/Vantrel/Brivance.dll" "Program Files/Common Files/VST3/Vantrel/Brivance.vst3" \
        "$library/Readme.txt"
    [ "$(stat -c %s "$(drive)/Program Files/VSTPlugins/Vantrel/Brivance.dll" 2> /dev/null)" = 640000 ] \
        && pass "32-bit Windows: the VST file is the 32-bit one" || fail "32-bit Windows: the VST file is not the 32-bit one"
    # The 64-bit rows write nothing, and this Windows has no second Program Files.
    expect_files "32-bit Windows: the 64-bit rows write nothing" absent "Program Files (x86)" "$avid/Vantrel"
    missing="$(missing_keys VST_32 VST3_32 ContentLibrary)"
    extra="$(grep -o 'InstallLocation_[A-Za-z_]*_64' "$(settings_file)" 2> /dev/null | tr '\n' ' ')"
    [ -z "$missing" ] && [ -z "$extra" ] && pass "32-bit Windows: both keys of the 32-bit rows and the library, none of a 64-bit row" \
                                         || fail "32-bit Windows: the settings file" "missing:$missing; 64-bit: $extra"
}

#------------------------------------------------------------------------------
# The product as a JUCE 7 build makes it today: VST3 bundles for both bitnesses and CLAP, installed over an
# earlier version whose VST3 plug-ins were single files, then found again and uninstalled.

vst3_64_binary="$vst3_64/Contents/x86_64-win/Brivance.vst3"
vst3_32_binary="$vst3_32_x86/Contents/x86-win/Brivance.vst3"
clap="Program Files/Common Files/CLAP/Vantrel/Brivance.clap"

case_modern_64() {
    local code sizes missing dimmed
    mkdir -p "$(drive)/$avid"
    code="$(install_everything modern-earlier-confirmation.png)"
    if [ "$code" != 0 ] || [ ! -f "$(drive)/$vst3_64" ]; then
        fail "bundles and CLAP: the earlier version with single-file VST3 plug-ins" "${code:-no exit code}"
        return
    fi

    code="$(installerProgram="$inputs/PlugstallModern.exe" install_everything modern-install-confirmation.png main-page-clap.png)"
    [ "$code" = 0 ] && pass "bundles and CLAP: installed over single-file VST3 plug-ins, exit code 0 (main-page-clap.png)" \
                    || fail "bundles and CLAP: install over single-file VST3 plug-ins" "${code:-no exit code}"
    dimmed="$(dimmed_rows main-page-clap.png "${sevenRows[@]}")"
    [ -z "$dimmed" ] && pass "bundles and CLAP: all seven rows, CLAP 64bit among them, are enabled and readable" \
                     || fail "bundles and CLAP: rows drawn disabled or unreadable" "$dimmed"
    expect_files "bundles and CLAP: each VST3 bundle whole in place of the file, the CLAP file in Common Files\\CLAP" present \
        "$vst3_64_binary" "$vst3_64/Contents/Resources/moduleinfo.json" "$vst3_64/desktop.ini" "$vst3_64/PlugIn.ico" \
        "$vst3_32_binary" "$vst3_32_x86/Contents/Resources/moduleinfo.json" "$vst3_32_x86/desktop.ini" "$clap"
    sizes="$(stat -c %s "$(drive)/$vst3_64_binary" "$(drive)/$vst3_32_binary" "$(drive)/$clap" 2> /dev/null | tr '\n' ' ')"
    [ "$sizes" = "771000 651000 790000 " ] && pass "bundles and CLAP: the 64-bit and 32-bit binaries and the CLAP file are the product's own" \
                                          || fail "bundles and CLAP: sizes (64-bit, 32-bit, CLAP)" "$sizes, expected 771000 651000 790000"
    missing="$(missing_keys VST3_32 VST3_64 CLAP_64)"
    [ -z "$missing" ] && pass "bundles and CLAP: the settings file holds both keys of the VST3 rows and of CLAP_64" \
                      || fail "bundles and CLAP: the settings file" "missing:$missing"

    code="$(uninstall_everything "$inputs/PlugstallModern.exe" modern-uninstall-confirmation.png)"
    [ "$code" = 0 ] && pass "bundles and CLAP: a second start finds them and uninstalls, exit code 0" \
                    || fail "bundles and CLAP: second start uninstalls" "${code:-no exit code}"
    expect_files "bundles and CLAP: the uninstallation removes both bundles and the CLAP file" absent \
        "$vst3_64" "$vst3_32_x86" "$clap" "$vst64" "$aax"
}

#------------------------------------------------------------------------------
# Two library files whose names differ only in letter case, as a library made on a Mac may hold them: Windows
# takes them for one, and the installer installs the first of the two, whole, where the second once replaced it.

case_letter_case_64() {
    local code size names
    mkdir -p "$(drive)/$avid"
    code="$(installerProgram="$inputs/PlugstallLetterCase.exe" install_everything letter-case-confirmation.png)"
    size="$(stat -c %s "$(drive)/$library/Kits/Snare.vtl3" 2> /dev/null)"
    names="$(ls "$(drive)/$library/Kits" 2> /dev/null | tr '\n' ' ')"
    if [ "$code" = 0 ] && [ "$size" = 1111 ] && [ "$names" = "Snare.vtl3 " ]; then
        pass "names that differ only in letter case: the first, Snare.vtl3 (1111 bytes), is installed, and \"Installation has finished!\""
    else
        fail "names that differ only in letter case: the first installed" \
             "exit code ${code:-none}, Kits holds: ${names:-nothing}; Snare.vtl3 has ${size:-no} bytes, the first's 1111"
    fi
}

#------------------------------------------------------------------------------
# A content library of 200 MB: all the while it installs, the main window answers a message within a quarter
# of a second, as Windows asks a window before it calls it "Not Responding" (tests/wine/AnswerProbe.c). Where
# everything runs slower (a busy machine, the emulated guest) the bound is scaled as every wait here is, but
# never past 2 s, and in the emulated guest it is 2 s, whatever its speed: well below the 5 s after which
# Windows greys a window, and far from a window that answers only once the library is written.

case_answers_64() {
    local id stop probeOut probePid figures longest unanswered answers code bound=$((250 * timeScale))
    [ "$bound" -gt 2000 ] && bound=2000
    grep -q QEMU /proc/cpuinfo 2> /dev/null && bound=2000
    mkdir -p "$(drive)/$avid"
    start_installer "$currentPrefix" "$inputs/PlugstallBigLibrary.exe"
    if ! agree_licence || ! id="$(wait_window Plugstall)" \
       || ! click_until_box "$id" "${rightButton[@]}" "Please confirm the installation settings:" > /dev/null; then
        give_up "a big library: the window answers while it installs" "no confirmation"
        return
    fi
    stop="$work/answer-probe.stop"
    probeOut="$work/answer-probe.out"
    rm -f "$stop"
    WINEPREFIX="$currentPrefix" "$wine32" "Z:${inputs//\//\\}\\answer_probe.exe" Plugstall "Z:${stop//\//\\}" > "$probeOut" 2>&1 &
    probePid=$!
    sleep 2
    if ! answer_box "Please confirm the installation settings:" || ! wait_window "Installation has finished!" 600 > /dev/null; then
        touch "$stop"
        wait "$probePid" 2> /dev/null
        give_up "a big library: the window answers while it installs" "no \"Installation has finished!\""
        return
    fi
    touch "$stop"
    wait "$probePid" 2> /dev/null
    answer_box "Installation has finished!" > /dev/null
    code="$(wait_exit 60)"
    figures="$(grep -a '^answers ' "$probeOut" | tr -d '\r')"
    read -r _ answers _ longest _ unanswered <<< "$figures"
    if [ "$code" = 0 ] && [ "${answers:-0}" -ge 10 ] && [ "${unanswered:-1}" -eq 0 ] && [ "${longest:-99999}" -lt "$bound" ]; then
        pass "a big library: the window answered WM_NULL within $bound ms all along its installation ($figures)"
    else
        fail "a big library: the window answers WM_NULL within $bound ms while it installs" \
             "exit code ${code:-none}, probe: ${figures:-$(tail -n 3 "$probeOut" | tr '\n' ' ')}"
    fi
}

#------------------------------------------------------------------------------
# A sign-out or a shutdown in the middle of the big library's extraction: Windows asks the main window whether
# the session may end (WM_QUERYENDSESSION), and while files are written the answer is no (0); the installation
# goes on to "Installation has finished!" with every sample whole. On the licence page the answer is yes, and
# the program ends by itself, as before. After Alt+F4 in the middle of the extraction the library's row still
# finishes, and the answer stays no until it has (JUCE alone would answer yes once the quit is pending). The
# reason Windows shows meanwhile cannot be read back under Wine 8 (it has no ShutdownBlockReasonQuery); the
# in-process tests check the calls that give it.

query_end_session() { # [start file]: prints the probe's line, "query-end-session <answer>"
    WINEPREFIX="$currentPrefix" timeout $((60 * timeScale)) "$wine32" "Z:${inputs//\//\\}\\answer_probe.exe" Plugstall \
        --query-end-session ${1:+"Z:${1//\//\\}"} 2> /dev/null | tr -d '\r' | grep -a '^query-end-session '
}

# confirm_big_library [command]: starts PlugstallBigLibrary.exe, agrees, runs the command while the
# confirmation is open, confirms the installation and waits for the library's first sample on the disk; sets
# id. False when a step failed.
confirm_big_library() {
    start_installer "$currentPrefix" "$inputs/PlugstallBigLibrary.exe"
    agree_licence && id="$(wait_window Plugstall)" \
        && click_until_box "$id" "${rightButton[@]}" "Please confirm the installation settings:" > /dev/null || return 1
    [ $# -eq 0 ] || "$@"
    answer_box "Please confirm the installation settings:" || return 1
    for _ in $(seq $((600 * timeScale))); do
        [ -e "$(drive)/$library/Multi Samples/Piano 000.wav" ] && return 0
        sleep 0.1
    done
    return 1
}

# sample_sizes: how many samples of the library there are of each size, "<count> <size>" per line.
sample_sizes() {
    (cd "$(drive)/$library/Multi Samples" 2> /dev/null && stat -c %s -- *.wav | sort | uniq -c | tr -s ' ')
}

case_session_end_64() {
    local id line code sizes probePid
    mkdir -p "$(drive)/$avid"
    start_installer "$currentPrefix" "$inputs/PlugstallBigLibrary.exe"
    if ! wait_window Plugstall > /dev/null; then
        give_up "a sign-out on the licence page" "no window"
        return
    fi
    sleep 1
    line="$(query_end_session)"
    code="$(wait_exit 30)"
    [ "${line:-}" = "query-end-session 1" ] && [ "$code" = 0 ] \
        && pass "a sign-out on the licence page: the window answers yes and the program ends, exit code 0 ($line)" \
        || fail "a sign-out on the licence page: the answer and the end" "probe: ${line:-none}, exit code ${code:-none}"

    if ! confirm_big_library; then
        give_up "a sign-out during the big library's extraction" "no confirmation, or no sample written"
        return
    fi
    line="$(query_end_session)"
    if [ -e "$(drive)/$library/Multi Samples/Piano 099.wav" ]; then
        fail "a sign-out during the big library's extraction" "the library was written before the probe asked: too quick to tell"
    elif [ "${line:-}" = "query-end-session 0" ]; then
        pass "a sign-out during the big library's extraction: the window answers no ($line)"
    else
        fail "a sign-out during the big library's extraction: the answer" "probe: ${line:-none}, expected 0"
    fi
    if ! answer_box "Installation has finished!" 600; then
        give_up "a sign-out during the big library's extraction: the installation ends" "no \"Installation has finished!\""
        return
    fi
    code="$(wait_exit 60)"
    sizes="$(sample_sizes)"
    [ "$code" = 0 ] && [ "$sizes" = " 100 2000000" ] \
        && pass "a sign-out during the big library's extraction: \"Installation has finished!\", all 100 samples whole, exit code 0" \
        || fail "a sign-out during the big library's extraction: the installation ends whole" "exit code ${code:-none}, sample sizes:${sizes:-none}"

    # The probe is started while the confirmation is open, and asks the moment it is told to, right after Alt+F4.
    use_prefix win64 session-end-after-close
    mkdir -p "$(drive)/$avid"
    rm -f "$work/query.start"
    start_probe() {
        query_end_session "$work/query.start" > "$work/query.out" &
        probePid=$!
        sleep $((3 * timeScale))
    }
    if ! confirm_big_library start_probe; then
        touch "$work/query.start"
        give_up "Alt+F4, then a sign-out, during the big library's extraction" "no confirmation, or no sample written"
        return
    fi
    xdotool windowfocus --sync "$id" 2> /dev/null
    xdotool key alt+F4
    touch "$work/query.start"
    sizes="$(sample_sizes)"
    wait "$probePid"
    line="$(cat "$work/query.out")"
    code="$(wait_exit 60)"
    if [ "$sizes" = " 100 2000000" ]; then
        fail "Alt+F4, then a sign-out, during the big library's extraction" "the library was written before the probe asked: too quick to tell"
    elif [ "${line:-}" = "query-end-session 0" ]; then
        pass "Alt+F4, then a sign-out, during the big library's extraction: the window still answers no ($line)"
    else
        fail "Alt+F4, then a sign-out, during the big library's extraction: the answer" "probe: ${line:-none}, expected 0"
    fi
    sizes="$(sample_sizes)"
    [ "$code" = 0 ] && [ "$sizes" = " 100 2000000" ] && [ ! -e "$(drive)/$vst64" ] \
        && pass "Alt+F4 during the big library's extraction: the row finishes (all 100 samples whole), no later row runs, the program ends by itself, exit code 0" \
        || fail "Alt+F4 during the big library's extraction: the row finishes and the program ends" \
                "exit code ${code:-none}, sample sizes:${sizes:-none}, VST 64bit $([ -e "$(drive)/$vst64" ] && echo written || echo absent)"
}

#------------------------------------------------------------------------------
# The keyboard alone: no mouse event at all, from the licence to the end, then a second start that uninstalls.

# give_up <what> <why>: a failed step of a case; the program is given a moment to end before the next one.
give_up() {
    fail "$@"
    wait_exit 5 > /dev/null
}

# client_pixel <window> <x> <y>: the colour at a point of the 800 x 600 client area, as RRGGBB.
client_pixel() {
    local WIDTH HEIGHT border caption
    eval "$(xdotool getwindowgeometry --shell "$1")"
    border=$(((WIDTH - 800) / 2))
    caption=$((HEIGHT - 600 - border))
    import -window "$1" png:- 2> /dev/null \
        | convert - -format "%[hex:p{$((border + $2)),$((caption + $3))}]" info: 2> /dev/null | cut -c1-6
}

# wait_pixel <window> <x> <y> <colour> [is|not] [seconds]: until the point has (or no longer has) the colour.
wait_pixel() {
    local deadline=$((SECONDS + ${6:-30} * timeScale)) seen
    while [ $SECONDS -lt $deadline ]; do
        seen="$(client_pixel "$1" "$2" "$3")"
        if [ "${5:-is}" = is ]; then [ "$seen" = "$4" ] && return 0; else [ -n "$seen" ] && [ "$seen" != "$4" ] && return 0; fi
        sleep 0.5
    done
    return 1
}

keys() { # <window> <key>...: Wine draws its own frame here and no window manager runs, so the window is focused directly
    local window="$1"
    shift
    xdotool windowfocus --sync "$window" 2> /dev/null
    sleep 0.3
    for key in "$@"; do
        xdotool key "$key"
        sleep 0.3
    done
}

# The focus outline's white edge beside the left edge of "I Agree" / "Install Now!", and of "Uninstall".
agreeOutline=(406 550)
uninstallOutline=(701 90)
pageColour=001F36

case_keyboard_64() {
    local id code
    mkdir -p "$(drive)/$avid"
    start_installer "$currentPrefix" "$inputs/Plugstall.exe"
    if ! id="$(wait_window Plugstall)"; then
        give_up "64-bit Windows, keyboard alone: install" "no window titled Plugstall"
        return
    fi
    sleep 2
    # Round the licence page (text, "Cancel", "I Agree") and back to "I Agree", where it starts. A Tab that comes
    # before the window has put the keyboard on "I Agree" finds nothing to move: then again. Inside the licence
    # text's left edge the outline is dark blue on white.
    for _ in 1 2 3; do
        keys "$id" Tab
        wait_pixel "$id" 13 300 "$pageColour" is 10 && break
    done
    keys "$id" Tab Tab
    if ! wait_pixel "$id" "${agreeOutline[@]}" FFFFFF is 20; then
        screenshot keyboard-licence-page.png "$id"
        give_up "64-bit Windows, keyboard alone: Tab round the licence page" "no focus outline on \"I Agree\" (keyboard-licence-page.png)"
        return
    fi
    keys "$id" Return
    # The main page starts on "Install Now!"; "Uninstall" in the header shows that the start-up scan is done.
    if ! wait_pixel "$id" "${uninstallButton[@]}" "$pageColour" not 180 || ! wait_pixel "$id" "${agreeOutline[@]}" FFFFFF is 20; then
        screenshot keyboard-main-page.png "$id"
        give_up "64-bit Windows, keyboard alone: Return agrees and the main page starts on \"Install Now!\"" "(keyboard-main-page.png)"
        return
    fi
    wait_settled
    keys "$id" Return
    if ! answer_box "Please confirm the installation settings:" || ! answer_box "Installation has finished!" 300; then
        give_up "64-bit Windows, keyboard alone: install" "no confirmation or no \"Installation has finished!\""
        return
    fi
    code="$(wait_exit 60)"
    [ "$code" = 0 ] && pass "64-bit Windows, keyboard alone: Tab, Return, Return, Return installs, exit code 0" \
                    || fail "64-bit Windows, keyboard alone: install" "exit code $code, expected 0"
    expect_files "64-bit Windows, keyboard alone: every row installed" \
        present "$vst32_x86" "$vst64" "$vst3_32_x86" "$vst3_64" "$aax/Contents/x64/Brivance.aaxplugin" "$library/Readme.txt"

    start_installer "$currentPrefix" "$inputs/Plugstall.exe"
    if ! id="$(wait_window Plugstall)"; then
        give_up "64-bit Windows, keyboard alone: uninstall" "no window titled Plugstall"
        return
    fi
    sleep 2
    keys "$id" Return
    if ! wait_pixel "$id" "${uninstallButton[@]}" "$pageColour" not 180; then
        give_up "64-bit Windows, keyboard alone: uninstall" "Return did not agree"
        return
    fi
    wait_settled
    keys "$id" Tab
    if ! wait_pixel "$id" "${uninstallOutline[@]}" FFFFFF is 20; then
        screenshot keyboard-uninstall.png "$id"
        give_up "64-bit Windows, keyboard alone: Tab from \"Install Now!\" to \"Uninstall\"" "no focus outline (keyboard-uninstall.png)"
        return
    fi
    keys "$id" Return
    if ! answer_box "Uninstalling: " || ! answer_box "Uninstallation has finished!" 300; then
        give_up "64-bit Windows, keyboard alone: uninstall" "no \"Uninstalling: \" or no \"Uninstallation has finished!\""
        return
    fi
    code="$(wait_exit 60)"
    [ "$code" = 0 ] && pass "64-bit Windows, keyboard alone: a second start uninstalls through Tab to \"Uninstall\", exit code 0" \
                    || fail "64-bit Windows, keyboard alone: uninstall" "exit code $code, expected 0"
    expect_files "64-bit Windows, keyboard alone: the uninstallation removes the rows' files" \
        absent "$vst32_x86" "$vst64" "$vst3_32_x86" "$vst3_64" "$aax"
}

#------------------------------------------------------------------------------
# DLLs planted beside the program in the Downloads folder (tests/wine/planted-dlls.sh): Windows looks for a
# DLL that is not a known one in the program's own folder first, and the program runs elevated.

downloads="users/Public/Downloads"
backgroundPoint=(30 90) # the main page's own background, where a Ctrl+Alt click opens the "Setup Log"

# uninstall_with_log <program> <screenshot>: a second start; I Agree, the "Setup Log" opened, Uninstall,
# confirm, OK; prints the exit code, or what went wrong.
uninstall_with_log() {
    local id=""
    start_installer "$currentPrefix" "$1"
    if ! agree_licence || ! id="$(wait_window Plugstall)"; then
        wait_exit 5 > /dev/null
        echo "the licence page did not go"
        return
    fi
    wait_settled
    xdotool windowfocus --sync "$id" 2> /dev/null
    xdotool keydown ctrl+alt
    click_client "$id" "${backgroundPoint[@]}"
    xdotool keyup ctrl+alt
    if ! wait_window "Setup Log" 30 > /dev/null; then
        wait_exit 5 > /dev/null
        echo "a Ctrl+Alt click did not open the \"Setup Log\""
        return
    fi
    sleep 1
    screenshot "$2"
    if ! click_until_box "$id" "${uninstallButton[@]}" "Uninstalling: " > /dev/null || ! answer_box "Uninstalling: " \
       || ! answer_box "Uninstallation has finished!" 300; then
        wait_exit 5 > /dev/null
        echo "no \"Uninstallation has finished!\""
        return
    fi
    wait_exit 60
}

# dll_session <label> <program, Windows path>: the whole session in the current prefix, with Wine's list of
# loaded DLLs going to $work/<label>.loaddll; prints what went wrong, nothing when both runs ended with 0.
dll_session() {
    local label="$1" code
    installerOutDir="$work/$label"
    mkdir -p "$installerOutDir"
    installerProgram="$2"
    installerDebug="+pid,+loaddll"
    code="$(install_everything "$label-install-confirmation.png")"
    if [ "$code" != 0 ]; then
        echo "the installation ended with ${code:-no exit code}"
    else
        code="$(uninstall_with_log "$2" "$label-setup-log.png")"
        [ "$code" = 0 ] || echo "the uninstallation ended with ${code:-no exit code}"
    fi
    cat "$installerOutDir"/run-*.out > "$work/$label.loaddll" 2> /dev/null
    installerProgram="" installerDebug="" installerOutDir=""
}

# loaded_dlls <loaddll log> <program name>: "name path" of every DLL that the program's own processes loaded
# (Wine's +pid lines start with the process id), name in lower case without ".dll".
loaded_dlls() {
    local pids
    pids="$(grep -i "trace:loaddll:.*Loaded L\".*\\\\$2\"" "$1" | cut -d: -f1 | sort -u)"
    for pid in $pids; do
        sed -n "s/^$pid:[0-9a-f]*:trace:loaddll:[a-z_]* Loaded L\"\\([^\"]*\\)\".*/\\1/p" "$1"
    done | sed 's/\\\\/\\/g' | sort -u | while read -r path; do
        name="$(tr '[:upper:]' '[:lower:]' <<< "${path##*\\}")"
        echo "${name%.dll} $path"
    done | grep -v "^$(tr '[:upper:]' '[:lower:]' <<< "${2%.exe}").exe " | sort -u
}

case_planted_dlls() {
    local program="$1" name path loaded problem unknown="" planted="" overrides missing="" markers
    local target="C:\\users\\Public\\Downloads\\$(basename "$program")"

    # The DLLs of a whole session, from the program's folder in Downloads, without anything planted.
    use_prefix win64 dll-discovery
    mkdir -p "$(drive)/$downloads" "$(drive)/$avid"
    cp "$program" "$(drive)/$downloads/"
    problem="$(dll_session dll-discovery "$target")"
    loaded="$(loaded_dlls "$work/dll-discovery.loaddll" "$(basename "$program")")"
    cp "$work/dll-discovery.loaddll" "$results/" 2> /dev/null
    if [ -n "$problem" ] || [ -z "$loaded" ]; then
        fail "planted DLLs: the session without them" "${problem:-Wine listed no DLL of the program}"
        return
    fi
    while read -r name path; do
        if printf '%s\n' "${knownDlls[@]}" "${sideBySideDlls[@]}" "${wineOwnDlls[@]}" "${wineStartupDlls[@]}" | grep -qxF "$name"; then
            continue
        elif printf '%s\n' "${plantedDlls[@]}" | grep -qxF "$name"; then
            planted+="$name "
        else
            unknown+="$name ($path) "
        fi
    done <<< "$loaded"
    [ -z "$unknown" ] && pass "planted DLLs: every DLL of a whole session is known to the test; it also loads: ${planted:-none}" \
                      || fail "planted DLLs: the program loads DLLs the test does not know (add them to plantedDlls in tests/wine/planted-dlls.sh)" "$unknown"
    drop_prefix "$currentPrefix"

    # A stand-in for every planted name beside the program, and Wine told to prefer a DLL it finds on the
    # search path for those names, as Windows does (its default prefers its own built-in copies).
    use_prefix win64 dll-planted
    mkdir -p "$(drive)/$downloads" "$(drive)/$avid"
    cp "$program" "$(drive)/$downloads/"
    for name in "${plantedDlls[@]}"; do
        cp "$inputs/planted/$name.dll" "$(drive)/$downloads/" 2> /dev/null || missing+="$name "
    done
    if [ -n "$missing" ]; then
        fail "planted DLLs: the stand-ins" "missing: $missing"
        return
    fi
    overrides="$WINEDLLOVERRIDES;$(IFS=,; echo "${plantedDlls[*]}")=n,b"

    # Each stand-in, loaded on purpose, leaves its marker: the case would otherwise pass on stand-ins that
    # Wine never loads.
    for name in "${plantedDlls[@]}"; do
        WINEPREFIX="$currentPrefix" WINEDLLOVERRIDES="$overrides" timeout $((60 * timeScale)) "$wine32" regsvr32 /s \
            "C:\\users\\Public\\Downloads\\$name.dll" > /dev/null 2>&1
        [ -f "$(drive)/planted-dll-markers/$name.dll.loaded" ] || missing+="$name "
    done
    rm -rf "$(drive)/planted-dll-markers"
    [ -z "$missing" ] && pass "planted DLLs: each stand-in, loaded on purpose, leaves its marker" \
                      || fail "planted DLLs: stand-ins that left no marker when loaded on purpose" "$missing"

    installerOverrides="$overrides"
    problem="$(dll_session dll-planted "$target")"
    installerOverrides=""
    cp "$work/dll-planted.loaddll" "$results/" 2> /dev/null
    markers="$(ls "$(drive)/planted-dll-markers" 2> /dev/null | sed 's/\.loaded$//' | tr '\n' ' ')"
    if [ -z "$problem" ] && [ -z "$markers" ]; then
        pass "planted DLLs: with ${#plantedDlls[@]} stand-ins beside it in Downloads, a whole session ends with exit code 0 and loads none"
    else
        fail "planted DLLs: a session with stand-ins beside the program" \
             "${problem:+$problem; }loaded: ${markers:-none} (from $(loaded_dlls "$work/dll-planted.loaddll" "$(basename "$program")" \
             | grep -i 'downloads' | cut -d' ' -f2- | tr '\n' ' '))"
    fi
}

#------------------------------------------------------------------------------
# A host that holds the installed 64-bit VST3 plug-in while the product is uninstalled. Wine's Restart Manager
# names no program, so the run goes as it always did: the rows before it are removed, the held file gets the
# question, and "Cancel Installation" ends the uninstallation there. A stand-in rstrtmgr.dll beside the
# program in Downloads is never loaded; Wine's own, from the system folder, is.

heldTitle="Please close the programs that use the plug-in"

# hold_vst3 <name>: a host holds the installed 64-bit VST3 file (plugstall_hold_file.exe) until
# release_vst3 <name>; sets holder. Fails the case and returns 1 when the holder never opened it.
hold_vst3() {
    WINEPREFIX="$currentPrefix" "$wine32" "$inputs/plugstall_hold_file.exe" "C:\\${vst3_64//\//\\}" "C:\\$1-release" \
        > "$work/$1-holder.out" 2>&1 &
    holder=$!
    for _ in $(seq $((120 * timeScale))); do
        grep -q holding "$work/$1-holder.out" 2> /dev/null && break
        sleep 0.5
    done
    if ! grep -q holding "$work/$1-holder.out" 2> /dev/null; then
        fail "$label" "the holding program did not open the file: $(tr -d '\r' < "$work/$1-holder.out" | tr '\n' ' ')"
        touch "$(drive)/$1-release"
        return 1
    fi
}

release_vst3() {
    touch "$(drive)/$1-release"
    for _ in $(seq $((60 * timeScale))); do
        kill -0 "$holder" 2> /dev/null || break
        sleep 0.5
    done
}

case_held_plugin() {
    local label="64-bit Windows, a host holds the VST3 plug-in" code holder id="" problem="" loaded
    local target="C:\\users\\Public\\Downloads\\Plugstall.exe"
    use_prefix win64 held
    mkdir -p "$(drive)/$avid" "$(drive)/$downloads"
    code="$(install_everything held-install-confirmation.png)"
    if [ "$code" != 0 ]; then
        fail "$label: the installation before" "${code:-no exit code}"
        return
    fi
    if ! cp "$inputs/Plugstall.exe" "$inputs/planted/rstrtmgr.dll" "$(drive)/$downloads/"; then
        fail "$label" "the program and the stand-in rstrtmgr.dll could not be put in Downloads"
        return
    fi

    hold_vst3 held || return

    installerOutDir="$work/held"
    mkdir -p "$installerOutDir"
    installerDebug="+pid,+loaddll"
    installerOverrides="$WINEDLLOVERRIDES;rstrtmgr=n,b"
    if ! start_until_box "$target" "${uninstallButton[@]}" "Uninstalling: " || ! answer_box "Uninstalling: "; then
        problem="no \"Uninstalling: \" box"
    elif ! id="$(wait_window "An error has occurred" 300)"; then
        screenshot held-no-question.png
        if xdotool search --onlyvisible --name "^$heldTitle\$" > /dev/null 2>&1; then
            problem="the box \"$heldTitle\" came, although Wine's Restart Manager names no program (held-no-question.png)"
        else
            problem="no \"An error has occurred\" question (held-no-question.png)"
        fi
    else
        sleep 1
        screenshot held-question.png
        xdotool windowfocus --sync "$id" 2> /dev/null
        xdotool key Escape # "Cancel Installation"
        answer_box "Uninstallation canceled!" || problem="no \"Uninstallation canceled!\" after Cancel Installation"
    fi
    [ -z "$problem" ] && code="$(wait_exit 60)" || { code="$(wait_exit 5)"; }
    installerDebug="" installerOverrides=""
    cat "$installerOutDir"/run-*.out > "$work/held.loaddll" 2> /dev/null
    cp "$work/held.loaddll" "$results/" 2> /dev/null
    installerOutDir=""

    release_vst3 held

    if [ -n "$problem" ] || [ "$code" != 0 ]; then
        fail "$label: as before, the question for the held file, then Cancel Installation" "${problem:-exit code $code, expected 0}"
    else
        pass "$label: as before, no box of its own, the question for the held file (held-question.png), Cancel Installation, exit code 0"
    fi
    expect_files "$label: the rows before it are removed" absent "$vst32_x86" "$vst64" "$vst3_32_x86"
    expect_files "$label: the held file and the rows after it stay" present "$vst3_64" "$aax/Contents/x64/Brivance.aaxplugin"

    loaded="$(loaded_dlls "$work/held.loaddll" Plugstall.exe | sed -n 's/^rstrtmgr //p')"
    if [ -e "$(drive)/planted-dll-markers/rstrtmgr.dll.loaded" ]; then
        fail "$label: rstrtmgr.dll only from the system folder" "the stand-in beside the program was loaded"
    elif ! grep -qiE '\\(system32|syswow64)\\rstrtmgr\.dll$' <<< "$loaded"; then
        fail "$label: rstrtmgr.dll only from the system folder" "loaded from: ${loaded:-nowhere}"
    else
        pass "$label: Restart Manager was asked, its DLL loaded from $loaded, the stand-in beside the program never"
    fi
    rm -rf "$(drive)/planted-dll-markers"
}

#------------------------------------------------------------------------------
# Restart Manager naming programs, as Wine's never does: a stand-in rstrtmgr.dll in the system folder that the
# 32-bit program loads from (syswow64 here, taken as native), whose list grows from two programs to five between
# the first call and the retry (tests/wine/RestartManagerStandIn.c). The uninstallation asks before it removes
# anything: the box that names the programs comes, and Cancel leaves every file where it was. The names and
# process ids in the box are in its screenshot (restart-manager-box.png): nothing here reads a box's text.

case_restart_manager() {
    local label="64-bit Windows, Restart Manager names five programs" code id="" problem="" asked
    use_prefix win64 restart-manager
    mkdir -p "$(drive)/$avid"
    code="$(install_everything restart-manager-install-confirmation.png)"
    if [ "$code" != 0 ]; then
        fail "$label: the installation before" "${code:-no exit code}"
        return
    fi
    if ! cp "$inputs/restart-manager/rstrtmgr.dll" "$currentPrefix/drive_c/windows/syswow64/rstrtmgr.dll"; then
        fail "$label" "the stand-in rstrtmgr.dll could not be put in syswow64"
        return
    fi
    rm -f "$(drive)/restart-manager.log"
    installerOverrides="$WINEDLLOVERRIDES;rstrtmgr=n"
    if ! start_until_box "$inputs/Plugstall.exe" "${uninstallButton[@]}" "Uninstalling: " || ! answer_box "Uninstalling: "; then
        problem="no \"Uninstalling: \" box"
    elif ! id="$(wait_window "$heldTitle" 120)"; then
        screenshot restart-manager-no-box.png
        problem="no box \"$heldTitle\" (restart-manager-no-box.png)"
    else
        sleep 1
        screenshot restart-manager-box.png
        xdotool windowfocus --sync "$id" 2> /dev/null
        xdotool key Escape # Cancel
        answer_box "Uninstallation canceled!" || problem="no \"Uninstallation canceled!\" after Cancel"
    fi
    [ -z "$problem" ] && code="$(wait_exit 60)" || code="$(wait_exit 5)"
    installerOverrides=""
    rm -f "$currentPrefix/drive_c/windows/syswow64/rstrtmgr.dll"
    cp "$(drive)/restart-manager.log" "$results/" 2> /dev/null
    # Asked with no room, then with the room the first answer called for (and some), then with enough.
    asked="$(tr -d '\r' < "$(drive)/restart-manager.log" 2> /dev/null | grep '^list ' | head -n 3 | tr '\n' ',')"

    if [ -n "$problem" ] || [ "$code" != 0 ]; then
        fail "$label: its box, then Cancel" "${problem:-exit code $code, expected 0}"
    else
        pass "$label: the box that names them (restart-manager-box.png), Cancel, exit code 0"
    fi
    [[ "$asked" =~ ^"list 0 of 2,list "[2-4]" of 5,list "([5-9]|[1-9][0-9])" of 5," ]] \
        && pass "$label: the list asked for again as it grew ($asked)" \
        || fail "$label: the list asked for again as it grew" "calls: ${asked:-none}"
    expect_files "$label: Cancel leaves every file" present "$vst32_x86" "$vst64" "$vst3_32_x86" "$vst3_64" \
        "$aax/Contents/x64/Brivance.aaxplugin"
}

# A host holds the installed 64-bit VST3 plug-in while the next version, whose only change is a library file,
# is installed over the sample. The plug-in is the payload's byte for byte, so the installation leaves it as it
# is: nothing is asked (no question for the held file, no box of Restart Manager's), the changed library file
# is written, the installation ends whole, and the held file is still the one that was there.

case_held_update() {
    local label="64-bit Windows, an update while a host holds the unchanged VST3 plug-in" code holder problem="" before after
    use_prefix win64 held-update
    mkdir -p "$(drive)/$avid"
    code="$(install_everything held-update-first.png)"
    if [ "$code" != 0 ]; then
        fail "$label: the installation before" "${code:-no exit code}"
        return
    fi
    # Dated long ago, so that a file written again shows.
    touch -d '2001-01-01 12:00' "$(drive)/$vst3_64" "$(drive)/$vst64"
    before="$(stat -c '%i %Y %s' "$(drive)/$vst3_64" "$(drive)/$vst64" 2> /dev/null | tr '\n' ' ')"

    hold_vst3 held-update || return

    if ! start_until_box "$inputs/PlugstallLibraryUpdate.exe" "${rightButton[@]}" "Please confirm the installation settings:" \
       || ! answer_box "Please confirm the installation settings:"; then
        problem="no confirmation"
    elif ! wait_window "Installation has finished!" 120 > /dev/null; then
        screenshot held-update-no-end.png
        problem="no \"Installation has finished!\" (held-update-no-end.png)"
        for title in "An error has occurred" "$heldTitle"; do
            xdotool search --onlyvisible --name "^$title\$" > /dev/null 2>&1 && problem="the box \"$title\" came (held-update-no-end.png)"
        done
    else
        answer_box "Installation has finished!"
    fi
    [ -z "$problem" ] && code="$(wait_exit 60)" || code="$(wait_exit 5)"
    after="$(stat -c '%i %Y %s' "$(drive)/$vst3_64" "$(drive)/$vst64" 2> /dev/null | tr '\n' ' ')"

    release_vst3 held-update

    if [ -n "$problem" ] || [ "$code" != 0 ]; then
        fail "$label: nothing asked, the installation ends" "${problem:-exit code $code, expected 0}"
    else
        pass "$label: nothing asked, \"Installation has finished!\", exit code 0"
    fi
    [ "$before" = "$after" ] \
        && pass "$label: the held VST3 file and the unchanged VST file stay the files they were, with their time stamps" \
        || fail "$label: the unchanged plug-ins kept" "before: $before, after: $after"
    [ "$(stat -c %s "$(drive)/$library/Halls/Large Hall.vtl3" 2> /dev/null)" = 48500 ] \
        && pass "$label: the changed library file is the new version's" \
        || fail "$label: the changed library file" "$(stat -c %s "$(drive)/$library/Halls/Large Hall.vtl3" 2>&1)"
    expect_files "$label: the installation is whole" present "$vst32_x86" "$vst64" "$vst3_32_x86" "$vst3_64" \
        "$aax/Contents/x64/Brivance.aaxplugin" "$library/Readme.txt" "$library/Halls/Large Hall.vtl3"
}

#------------------------------------------------------------------------------
# The title bar's maximise button, as Windows has it: the page takes the whole screen and lays itself out for
# it; the same button restores 800 x 600, and the installer works as before.

# frame_of <window>: sets frameSide, frameTop and frameBottom, the widths of the frame Wine draws around the
# 800 x 600 client area inside the X window.
frame_of() {
    local WIDTH HEIGHT
    eval "$(xdotool getwindowgeometry --shell "$1")"
    frameSide=$(((WIDTH - 800) / 2))
    frameBottom=$frameSide
    frameTop=$((HEIGHT - 600 - frameBottom))
}

# client_size <window>: the client area as "WIDTHxHEIGHT", from the X window less the frame.
client_size() {
    local WIDTH HEIGHT
    eval "$(xdotool getwindowgeometry --shell "$1" 2> /dev/null)"
    echo "$((WIDTH - 2 * frameSide))x$((HEIGHT - frameTop - frameBottom))"
}

# wait_client_size <window> <test: wide|normal> [seconds]: until the client area is as asked; prints the last seen.
wait_client_size() {
    local deadline=$((SECONDS + ${3:-20} * timeScale)) size
    while :; do
        size="$(client_size "$1")"
        case "$2" in
            normal) [ "$size" = 800x600 ] && break ;;
            wide) [ "${size%x*}" -ge "$screenWidth" ] && [ "${size#*x}" -ge $((screenHeight - frameTop - frameBottom)) ] && break ;;
        esac
        [ $SECONDS -lt $deadline ] || break
        sleep 0.3
    done
    echo "$size"
}

# maximise_button <window>: a click on the middle of the three title-bar buttons at the top right (maximise,
# or restore on a maximised window). Its centre lies 28 pixels left of the frame's right edge.
maximiseFromRight=28
maximise_button() {
    local WIDTH HEIGHT
    eval "$(xdotool getwindowgeometry --shell "$1")"
    xdotool mousemove --window "$1" $((WIDTH - frameSide - maximiseFromRight)) $((frameSide + (frameTop - frameSide) / 2)) click 1
}

# pixel_at <screenshot of the screen> <x> <y>: the colour there as rrggbb.
pixel_at() {
    convert "$results/$1" -crop "1x1+$2+$3" +repage -depth 8 txt:- 2> /dev/null \
        | sed -n 's/.*#\([0-9A-Fa-f]\{6\}\).*/\1/p' | head -n 1 | tr 'A-F' 'a-f'
}

# click_page <window> <x> <y>: a click at a point of the client area, whatever its size.
click_page() {
    xdotool windowfocus --sync "$1" 2> /dev/null
    xdotool mousemove --window "$1" $((frameSide + $2)) $((frameTop + $3)) click 1
}

case_maximise() {
    local id size w h installX installY colour code X Y WIDTH HEIGHT box=""
    mkdir -p "$(drive)/$avid"
    read -r screenWidth screenHeight <<< "$(xdotool getdisplaygeometry)"
    start_installer "$currentPrefix" "$inputs/Plugstall.exe"
    if ! agree_licence || ! id="$(wait_window Plugstall)"; then
        give_up "maximise" "no main page"
        return
    fi
    wait_settled
    frame_of "$id"

    xdotool windowfocus --sync "$id" 2> /dev/null
    maximise_button "$id"
    wait_client_size "$id" wide > /dev/null
    # The size it keeps, not the first one Wine gives it.
    sleep 1
    size="$(client_size "$id")"
    screenshot maximised.png
    # A maximised window's side frame lies beyond the screen's edges; the title bar stays on it. Wine 10 keeps
    # the whole frame on the screen instead: that size is the screen less the frame.
    w=$screenWidth
    h=$((screenHeight - (frameTop - frameSide)))
    local framed="$((screenWidth - 2 * frameSide))x$((screenHeight - frameTop - frameBottom))"
    if [ "$size" = "${w}x$h" ] || [ "$size" = "$framed" ]; then
        pass "the maximise button gives the window the whole screen: client area $size (maximised.png)"
        w="${size%x*}" h="${size#*x}"
    else
        fail "maximise" "client area $size, expected ${w}x$h, the ${screenWidth}x$screenHeight screen less the title bar (or $framed, less the whole frame)"
    fi

    # The page fills the window: its own colour in the far corner, where the window's grey or the bare screen
    # would show otherwise, and "Install Now!" where the layout puts it for this size.
    eval "$(xdotool getwindowgeometry --shell "$id")"
    colour="$(pixel_at maximised.png $((X + frameSide + w - 3)) $((Y + frameTop + h - 3)))"
    [ "$colour" = 001f36 ] && pass "maximised, the page fills the client area" \
                           || fail "maximised, the page fills the client area" "colour ${colour:-none} at its corner"
    installX=$((w / 2 + 5 + (w / 2 - 15) / 2))
    installY=$((h - 50))
    for _ in 1 2 3; do
        click_page "$id" $installX $installY
        box="$(wait_window "Please confirm the installation settings:" 8)" && break
    done
    if [ -n "$box" ]; then
        pass "maximised, \"Install Now!\" is at ($installX, $installY) of the $size page and opens the confirmation"
        sleep 0.5
        xdotool windowfocus --sync "$box" 2> /dev/null
        xdotool key Escape
        sleep 1
    else
        fail "maximised, \"Install Now!\" at ($installX, $installY)" "no confirmation"
    fi

    xdotool windowfocus --sync "$id" 2> /dev/null
    maximise_button "$id"
    size="$(wait_client_size "$id" normal)"
    sleep 1
    screenshot restored.png "$id"
    [ "$size" = 800x600 ] && pass "the same button restores the 800 x 600 client area (restored.png)" \
                          || fail "restore" "client area $size, expected 800x600"

    if ! click_until_box "$id" "${rightButton[@]}" "Please confirm the installation settings:" > /dev/null \
       || ! answer_box "Please confirm the installation settings:" || ! answer_box "Installation has finished!" 300; then
        give_up "restored, install" "no \"Installation has finished!\""
        return
    fi
    code="$(wait_exit 60)"
    [ "$code" = 0 ] && pass "restored, Install Now!, confirm, finished, exit code 0" \
                    || fail "restored, install" "exit code $code, expected 0"
    expect_files "after a maximise and a restore, the plug-ins are installed" present "$vst64" "$vst3_64" "$library/Readme.txt"
}

#------------------------------------------------------------------------------
# The maker's smoke test (scripts/smoke-test.sh): any product's Plugstall.exe in a fresh 64-bit Windows,
# every row it offers installed, every installed file compared with the payload, a second start that finds
# the installation and uninstalls it. payload.md5 in the input folder lists the payload's files that the rows
# install, as md5sum prints them ("<md5>  <archive path>"). Each step is one line starting with "smoke:".

# match_payload <payload.md5> <installed.md5>: what does not match, or nothing. An installed file matches a
# payload file with the same bytes whose archive path, less the row's folder, ends its installed path.
match_payload() {
    awk 'NR == FNR {
             path = substr($0, 35); n++; names[n] = path; rests[n] = substr(path, index(path, "/") + 1)
             ids[$1] = ids[$1] " " n
             next
         }
         {
             path = substr($0, 35); found = 0; count = split(ids[$1], candidates, " ")
             for (k = 1; k <= count; k++) {
                 rest = "/" rests[candidates[k]]
                 if (length(path) >= length(rest) && substr(path, length(path) - length(rest) + 1) == rest) { found = 1; seen[candidates[k]] = 1 }
             }
             if (! found) stray = stray " " path ";"
         }
         END {
             for (i = 1; i <= n; i++) if (! seen[i]) missing = missing " " names[i] ";"
             if (missing != "") printf "not installed (or not with the same bytes):%s ", missing
             if (stray != "") printf "installed but in no row of the payload:%s", stray
         }' "$1" "$2"
}

case_smoke() {
    local code problem before="$work/smoke-before" installed="$work/smoke-installed.md5" left=""
    # The AAX row is offered where Avid's plug-in folder exists.
    mkdir -p "$(drive)/$avid"
    tree_listing > "$before"

    code="$(install_everything smoke-install-confirmation.png smoke-main-page.png)"
    if [ "$code" != 0 ]; then
        fail "smoke: install" "I Agree, Install Now! with every row offered, confirm: ${code:-no exit code}, expected exit code 0"
        return
    fi
    pass "smoke: install: I Agree, Install Now! with every row offered, confirm, \"Installation has finished!\", exit code 0"

    tree_listing | comm -13 "$before" - | grep -v '/$' | while IFS= read -r path; do
        printf '%s  %s\n' "$(md5sum < "$(drive)/$path" | cut -c1-32)" "$path"
    done > "$installed"
    cp "$installed" "$results/installed.md5"
    problem="$(match_payload "$inputs/payload.md5" "$installed")"
    if [ -n "$problem" ]; then
        fail "smoke: installed files" "$problem"
        return
    fi
    pass "smoke: installed files: all $(wc -l < "$installed") are the payload's, byte for byte, and every file of its rows is installed"

    code="$(uninstall_everything "$inputs/Plugstall.exe" smoke-uninstall-confirmation.png)"
    if [ "$code" != 0 ]; then
        fail "smoke: second start" "I Agree, Uninstall, confirm: ${code:-no exit code}, expected exit code 0"
        return
    fi
    pass "smoke: second start: I Agree, Uninstall, confirm, \"Uninstallation has finished!\", exit code 0"

    # A row that did not find its installation would have left its files behind.
    while IFS= read -r path; do
        [ ! -e "$(drive)/${path:34}" ] || left+=" ${path:34};"
    done < "$installed"
    [ -z "$left" ] && pass "smoke: uninstalled: every row found its installation; no installed file is left" \
                   || fail "smoke: uninstalled" "left behind:$left"
}

#------------------------------------------------------------------------------
startTime=$SECONDS
# A file "only" in the input folder holding "install-32" runs just the 32-bit installation, with Plugstall.exe
# alone (the release test's signed program, where it needs the guest); "keyboard" runs just the keyboard case,
# "maximise" just the maximise case, "planted-dlls" just the planted-DLL case (to try it on another build),
# "modern" just the case of VST3 bundles and CLAP, "held" just the case of a host that holds a plug-in, "smoke"
# the maker's smoke test (with payload.md5), "restart-manager" just the case of a Restart Manager that names
# programs, "letter-case" just the case of names that differ only in letter case, "session-end" just the case
# of a sign-out during the big library.
only="$(cat "$inputs/only" 2> /dev/null)"
programs=(Plugstall.exe PlugstallNoVersion.exe PlugstallNoAax.exe PlugstallDamaged.exe PlugstallModern.exe PlugstallLetterCase.exe
          PlugstallLibraryUpdate.exe PlugstallBigLibrary.exe answer_probe.exe plugstall_symlink_check.exe plugstall_hold_file.exe planted
          restart-manager)
[ "$only" != install-32 ] && [ "$only" != keyboard ] && [ "$only" != maximise ] || programs=(Plugstall.exe)
[ "$only" != planted-dlls ] || programs=(Plugstall.exe planted)
[ "$only" != modern ] || programs=(Plugstall.exe PlugstallModern.exe)
[ "$only" != held ] || programs=(Plugstall.exe PlugstallLibraryUpdate.exe plugstall_hold_file.exe planted)
[ "$only" != smoke ] || programs=(Plugstall.exe payload.md5)
[ "$only" != answers ] && [ "$only" != session-end ] || programs=(PlugstallBigLibrary.exe answer_probe.exe)
[ "$only" != restart-manager ] || programs=(Plugstall.exe restart-manager)
[ "$only" != letter-case ] || programs=(PlugstallLetterCase.exe)
for program in "${programs[@]}"; do
    [ -e "$inputs/$program" ] || fail "the programs to test" "$inputs/$program is missing"
done

if [ $failed -eq 0 ] && start_display "$work/xvfb.log"; then
    templates="${PLUGSTALL_PREFIX_TEMPLATES:-}"
    if [ -z "$templates" ]; then
        templates="$work/templates"
        make_templates "$templates" || fail "Wine prefixes" "see above"
    fi
    measure_speed

    if [ $failed -eq 0 ] && [ "$only" = install-32 ]; then
        use_prefix win32 install-32
        case_install_32
    elif [ $failed -eq 0 ] && [ "$only" = keyboard ]; then
        use_prefix win64 keyboard
        case_keyboard_64
    elif [ $failed -eq 0 ] && [ "$only" = planted-dlls ]; then
        case_planted_dlls "$inputs/Plugstall.exe"
    elif [ $failed -eq 0 ] && [ "$only" = maximise ]; then
        use_prefix win64 maximise
        case_maximise
    elif [ $failed -eq 0 ] && [ "$only" = smoke ]; then
        use_prefix win64 smoke
        case_smoke
    elif [ $failed -eq 0 ] && [ "$only" = modern ]; then
        use_prefix win64 modern
        case_modern_64
    elif [ $failed -eq 0 ] && [ "$only" = held ]; then
        case_held_plugin
        case_held_update
    elif [ $failed -eq 0 ] && [ "$only" = answers ]; then
        use_prefix win64 answers
        case_answers_64
    elif [ $failed -eq 0 ] && [ "$only" = restart-manager ]; then
        case_restart_manager
    elif [ $failed -eq 0 ] && [ "$only" = letter-case ]; then
        use_prefix win64 letter-case
        case_letter_case_64
    elif [ $failed -eq 0 ] && [ "$only" = session-end ]; then
        use_prefix win64 session-end
        case_session_end_64
    elif [ $failed -eq 0 ]; then
        use_prefix win64 start-up
        case_refused "payload without a version" PlugstallNoVersion.exe "Something went wrong" 2002
        case_refused "payload without the AAX plug-in" PlugstallNoAax.exe "Internal Error" 3000 agree
        case_licence_cancel
        case_main_page_cancel
        case_symlink

        use_prefix win64 install
        case_install_64 && { case_damaged; case_uninstall_64; }

        use_prefix win64 maximise
        case_maximise

        use_prefix win64 modern
        case_modern_64

        use_prefix win64 answers
        case_answers_64

        use_prefix win64 letter-case
        case_letter_case_64

        use_prefix win64 session-end
        case_session_end_64

        use_prefix win32 install-32
        case_install_32

        use_prefix win64 keyboard
        case_keyboard_64

        case_planted_dlls "$inputs/Plugstall.exe"

        case_held_plugin

        case_restart_manager
        case_held_update
    fi
elif [ $failed -eq 0 ]; then
    fail "a display for Wine" "Xvfb did not start"
fi

echo "      (cases took $((SECONDS - startTime)) s)"
echo "END $passed passed, $failed failed" | tee -a "$resultFile"
[ $failed -eq 0 ]
