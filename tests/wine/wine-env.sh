# Sourced by the Windows test cases, on this machine or inside the test guest (tests/wine/guest.sh bakes it
# into the guest image): Wine's settings, a display, and the Wine prefixes.

export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d" # no Mono or Gecko prompts; a crash ends the process
export WINEDEBUG=-all
wine32=/usr/lib/wine/wine
wine64=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver

# start_display <log file>: an Xvfb of its own, on a free display; sets DISPLAY and xvfbPid.
start_display() {
    local displayFile
    displayFile="$(mktemp /tmp/plugstall-display.XXXXXX)"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3> "$displayFile" 2> "$1" &
    xvfbPid=$!
    for _ in $(seq 300); do
        [ -s "$displayFile" ] && break
        sleep 0.1
    done
    DISPLAY=":$(head -n 1 "$displayFile")"
    rm -f "$displayFile"
    [ "$DISPLAY" != ":" ] || { echo "Xvfb did not start: $(tail -3 "$1")" >&2; return 1; }
    export DISPLAY
}

# make_prefix <folder> <win32|win64>: a fresh prefix whose windows Wine manages itself, since there is no
# window manager (else every box that closes costs seconds).
make_prefix() {
    local prefix="$1" arch="$2" loader="$wine64"
    [ "$arch" = win64 ] || loader="$wine32"
    WINEPREFIX="$prefix" WINEARCH="$arch" timeout 1800 "$loader" wineboot -i > "$prefix.log" 2>&1
    WINEPREFIX="$prefix" timeout 300 "$loader" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >> "$prefix.log" 2>&1
    WINEPREFIX="$prefix" timeout 300 "$wineserver" -w
    [ -f "$prefix/system.reg" ] && [ -d "$prefix/drive_c/windows" ]
}

# make_templates <folder>: the 64-bit and the 32-bit prefix that every case starts from, made once.
make_templates() {
    local began
    mkdir -p "$1"
    for arch in win64 win32; do
        began=$SECONDS
        make_prefix "$1/$arch" "$arch" || { echo "the $arch Wine prefix could not be made: $(tail -3 "$1/$arch.log")" >&2; return 1; }
        echo "      ($arch prefix made in $((SECONDS - began)) s)"
    done
}

# clean_prefix <template> <folder>: a prefix at <folder> in the state of <template>, which stays untouched.
# An overlay costs nothing; where mounting is not allowed, a copy does the same.
clean_prefix() {
    local template="$1" prefix="$2"
    mkdir -p "$prefix" "$prefix.upper" "$prefix.work"
    if mount -t overlay overlay -o "lowerdir=$template,upperdir=$prefix.upper,workdir=$prefix.work" "$prefix" 2> /dev/null; then
        return 0
    fi
    rm -rf "$prefix.upper" "$prefix.work"
    cp -a "$template/." "$prefix/"
}

# drop_prefix <folder>: ends the prefix's Wine processes and removes it.
drop_prefix() {
    WINEPREFIX="$1" "$wineserver" -k 2> /dev/null
    WINEPREFIX="$1" timeout 30 "$wineserver" -w 2> /dev/null
    mountpoint -q "$1" && umount "$1"
    rm -rf "$1" "$1.upper" "$1.work"
}
