#!/usr/bin/env bash
# The guest's half of tests/bench/big-product-32bit.sh, which puts it into the share as cases.sh; the test guest
# (tests/wine/guest.sh) runs it as
#
#   bash cases.sh <share> <results>
#
# In a clean 32-bit Wine prefix: the room that a 32-bit program has beside an image of the big installer's size
# (plugstall_address_space*.exe), the sample product's start for comparison (PlugstallSample.exe), then
# PlugstallBig.exe from start to "Installation has finished!", with the folder dialog of the VST 32bit row
# opened and cancelled on the way. Writes summary.txt (one line per figure), screenshots and the process's
# memory maps into <results>.
set -uo pipefail
share="$(realpath "$1")"
results="$(realpath -m "$2")"
mkdir -p "$results"
. "$share/wine-env.sh"

summary="$results/summary.txt"
: > "$summary"
say() { echo "$*" | tee -a "$summary"; }
now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }'; }

# On the guest's disk: Wine cannot map a program's pages from the 9p share, and /tmp is memory.
work=/root/big-product
prefix="$work/prefix"
rm -rf "$work"
mkdir -p "$work"
xvfbPid=""
# The guest is thrown away afterwards: only the processes are ended.
cleanup() {
    WINEPREFIX="$prefix" "$wineserver" -k 2> /dev/null
    [ -z "$xvfbPid" ] || kill "$xvfbPid" 2> /dev/null
}
trap cleanup EXIT

start_display "$results/xvfb.log" || { say "no display"; exit 1; }
clean_prefix "$PLUGSTALL_PREFIX_TEMPLATES/win32" "$prefix"
grep -q '^#arch=win32' "$prefix/system.reg" && say "prefix: 32-bit Windows (WINEARCH=win32)"
began=$(now)
cp "$share/"*.exe "$work/" || { say "cannot copy the programs"; exit 1; }
say "programs copied into the guest in $(since "$began") s"
windowsPath() { echo "Z:${1//\//\\}"; }

for probe in plugstall_address_space.exe plugstall_address_space_big.exe; do
    WINEPREFIX="$prefix" timeout 1200 "$wine32" "$(windowsPath "$work/$probe")" 2>&1 | tr -d '\r' | tee -a "$summary"
done

# window <title pattern> <seconds>: a visible window whose title matches, once Wine has given it its size.
window() {
    local deadline=$((SECONDS + $2)) id WIDTH HEIGHT
    while [ $SECONDS -lt $deadline ]; do
        for id in $(xdotool search --onlyvisible --name "$1" 2> /dev/null); do
            eval "$(xdotool getwindowgeometry --shell "$id" 2> /dev/null)"
            [ "${WIDTH:-0}" -gt 200 ] && [ "${HEIGHT:-0}" -gt 100 ] && { echo "$id"; return 0; }
        done
        sleep 0.3
    done
    return 1
}
# click <window> <x> <y>: in the 800 x 600 client area, at the bottom centre of the X window Wine frames.
click() {
    local WIDTH HEIGHT
    eval "$(xdotool getwindowgeometry --shell "$1")"
    xdotool windowfocus --sync "$1" 2> /dev/null
    xdotool mousemove --window "$1" $(((WIDTH - 800) / 2 + $2)) $((HEIGHT - 600 - (WIDTH - 800) / 2 + $3)) click 1
}
key() { xdotool windowfocus --sync "$1" 2> /dev/null; xdotool key "$2"; }
memory() { # <when>: the installer's resident memory now and at its peak, and its memory map
    [ -n "$pid" ] || { say "memory $1: no process maps the program"; return; }
    awk -v when="$1" '/^VmRSS/ { rss = $2 } /^VmHWM/ { peak = $2 }
                      END { printf "memory %s: resident %d MB, peak %d MB\n", when, rss / 1024, peak / 1024 }' \
        "/proc/$pid/status" | tee -a "$summary"
    cp "/proc/$pid/maps" "$results/maps-${1// /-}.txt"
}

# start <program>: its window, once it appears, and in pid the process that maps it. Wine's loader becomes the
# program, or starts it in a process of its own when its image does not fit beside the loader (start.exe).
start() {
    began=$(now)
    WINEPREFIX="$prefix" "$wine32" "$(windowsPath "$work/$1")" > "$results/${1%.exe}.out" 2>&1 &
    main="$(window '^Plugstall$' 1800)" || { say "$1: the window did not appear"; exit 1; }
    say "$1: window appears after $(since "$began") s"
    pid="$(grep -l -F "$work/$1" /proc/[0-9]*/maps 2> /dev/null | head -n 1 | cut -d/ -f3)"
}

start PlugstallSample.exe
memory "of the sample product with the licence page"
WINEPREFIX="$prefix" "$wineserver" -k
wait "$pid" 2> /dev/null

start PlugstallBig.exe
import -window root "$results/licence.png"
memory "with the licence page"
click "$main" 597 550 # "I Agree"

# The folder dialog of the VST 32bit row ("..."), once the start-up scan lets the row take clicks.
dialog=""
for _ in $(seq 60); do
    sleep 2
    click "$main" 762 212
    for id in $(xdotool search --onlyvisible --name '.' 2> /dev/null); do
        [ "$id" = "$main" ] || dialog="$id"
    done
    [ -z "$dialog" ] || break
done
if [ -n "$dialog" ]; then
    sleep 3
    say "folder dialog: \"$(xdotool getwindowname "$dialog")\""
    import -window root "$results/folder-dialog.png"
    memory "with the folder dialog open"
    # Its "Cancel", at the lower right of Wine's dialog.
    eval "$(xdotool getwindowgeometry --shell "$dialog")"
    xdotool mousemove --window "$dialog" $((WIDTH - 37)) $((HEIGHT - 18)) click 1
    sleep 3
    ! xdotool search --onlyvisible --name '.' 2> /dev/null | grep -qvx "$main" || { say "the folder dialog did not close"; exit 1; }
else
    say "no folder dialog appeared"
fi

box=""
for _ in $(seq 60); do
    click "$main" 597 550 # "Install Now!"
    box="$(window '^Please confirm the installation settings:$' 5)" && break
done
[ -n "$box" ] || { say "no confirmation"; exit 1; }
sleep 1
began=$(now)
key "$box" Return
done="$(window '^Installation has finished!$' 3600)" || { say "no \"Installation has finished!\""; memory "at the end"; exit 1; }
say "installation takes $(since "$began") s"
memory "at the end"
key "$done" Return
for _ in $(seq 300); do kill -0 "$pid" 2> /dev/null || break; sleep 0.2; done

library="$prefix/drive_c/ProgramData/Vantrel/Brivance/Library.Brivance"
if (cd "$library" && md5sum -c --quiet "$share/sums.md5") > "$results/sums.out" 2>&1; then
    say "library files: all $(wc -l < "$share/sums.md5") whole"
else
    say "library files: DIFFERENT ($(head -c 300 "$results/sums.out" | tr '\n' ' '))"
fi
