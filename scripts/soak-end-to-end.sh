#!/usr/bin/env bash
# Runs the real installer from end to end many times under a window manager (openbox on Xvfb), from
# outside as a user would: "I Agree", "Install Now!", the confirmation and the finished box. After every
# step it measures the main window's client area, which must stay 800 x 600. Not part of CI: run it by
# hand after changes to the window or the flow.
#
#   scripts/soak-end-to-end.sh [runs (default 20)] [installer (default build/Plugstall)]
#
# Every run gets a fresh Wine-style prefix with the Avid folder. A run fails when the window has another
# size at any look, when a step's window does not come, when files are missing after the installation,
# or when the exit code is not 0. A screenshot of each failure goes to $SOAK_OUT (default /tmp/plugstall-soak).
set -uo pipefail
cd "$(dirname "$0")/.."

runs="${1:-20}"
installer="${2:-${BUILD_DIR:-build}/Plugstall}"
out="${SOAK_OUT:-/tmp/plugstall-soak}"
mkdir -p "$out"

[ -x "$installer" ] || { echo "no installer at $installer: build it first (scripts/build.sh)" >&2; exit 2; }

for tool in Xvfb openbox xdotool xwininfo import; do
    command -v "$tool" > /dev/null || { echo "$tool is missing: apt-get install xvfb openbox xdotool x11-utils imagemagick" >&2; exit 2; }
done

displayFile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3> "$displayFile" 2> "$out/xvfb.log" &
xvfbPid=$!
openboxPid=""
cleanup() {
    [ -n "$openboxPid" ] && kill "$openboxPid" 2> /dev/null
    kill "$xvfbPid" 2> /dev/null
    rm -f "$displayFile"
}
trap cleanup EXIT

for _ in $(seq 100); do
    [ -s "$displayFile" ] && break
    sleep 0.1
done
[ -s "$displayFile" ] || { echo "Xvfb did not start" >&2; exit 2; }
export DISPLAY=":$(head -n 1 "$displayFile")"

openbox > "$out/openbox.log" 2>&1 &
openboxPid=$!
sleep 1

# The client area of a window: the size X gives the window the installer made (the frame is openbox's).
clientSize() {
    xwininfo -id "$1" 2> /dev/null | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { if (w) print w "x" h }'
}

waitForWindow() { # title, timeout in tenths of a second
    local id
    for _ in $(seq "${2:-200}"); do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2> /dev/null | head -n 1)
        [ -n "$id" ] && { echo "$id"; return 0; }
        kill -0 "$pid" 2> /dev/null || return 1
        sleep 0.1
    done
    return 1
}

# Once, then waits for the box to go: a key that is merely late would otherwise reach what comes after it.
pressReturnAndWaitUntilGone() { # window id, title
    xdotool windowactivate --sync "$1" > /dev/null 2>&1 || xdotool windowfocus --sync "$1" > /dev/null 2>&1
    xdotool key Return
    for _ in $(seq 300); do
        xdotool search --onlyvisible --name "^$2\$" > /dev/null 2>&1 || return 0
        sleep 0.1
    done
    return 1
}

# The colour of a pixel of the window, as "#rrggbb".
pixel() { # window id, x, y
    import -window "$1" -crop "1x1+$2+$3" -depth 8 txt:- 2> /dev/null | sed -n 's/.*\(#[0-9A-Fa-f]\{6\}\).*/\1/p' | head -n 1
}

waitForPixel() { # window id, x, y, "is" or "not", colour, timeout in tenths of a second
    local seen
    for _ in $(seq "$6"); do
        seen=$(pixel "$1" "$2" "$3")
        if [ "$4" = is ]; then [ "$seen" = "$5" ] && return 0; else [ -n "$seen" ] && [ "$seen" != "$5" ] && return 0; fi
        sleep 0.1
    done
    return 1
}

page='#001F36'

passed=0
failed=0

for run in $(seq "$runs"); do
    root=$(mktemp -d /tmp/plugstall-soak-run.XXXXXX)
    mkdir -p "$root/home" "$root/wine/drive_c/Program Files/Common Files/Avid/Audio/Plug-Ins"
    printf 'WINE REGISTRY Version 2\n\n#arch=win64\n' > "$root/wine/system.reg"

    HOME="$root/home" WINEPREFIX="$root/wine" "$installer" > "$root/installer.log" 2>&1 &
    pid=$!
    sizes=()
    problem=""

    look() { # step name
        local size
        size=$(clientSize "$window")
        sizes+=("$1=$size")
        [ "$size" = 800x600 ] || problem="${problem:-client area $size after $1}"
    }

    if ! window=$(waitForWindow Plugstall); then
        problem="no main window"
    else
        # Right after mapping, X may still report the size the window was created with: give it 5 s.
        for _ in $(seq 50); do
            first=$(clientSize "$window")
            [ "$first" = 800x600 ] && break
            sleep 0.1
        done
        [ "$first" = 800x600 ] || sizes+=("first=$first")
        look start

        # A window that has only just appeared may still be blank, or stand elsewhere: clicks wait for its
        # page to be drawn. "I Agree", then, once the start-up scan has shown "Uninstall", "Install Now!" at
        # the same place. Each is clicked once, as a person does.
        confirm=""
        if ! waitForPixel "$window" 5 5 is "$page" 600; then
            problem="page never drawn"
        else
            xdotool mousemove --window "$window" 597 550 click 1
            if ! waitForPixel "$window" 745 90 not "$page" 600; then
                problem="no main page"
            else
                look click
                xdotool mousemove --window "$window" 597 550 click 1
                confirm=$(waitForWindow 'Please confirm the installation settings:' 600)
            fi
        fi

        # The moment the failure was seen: four seconds after "I Agree".
        look confirmation

        if [ -z "$problem" ]; then
            if [ -z "$confirm" ]; then
                problem="no confirmation"
            elif ! pressReturnAndWaitUntilGone "$confirm" 'Please confirm the installation settings:'; then
                problem="confirmation not answered"
            elif ! finished=$(waitForWindow 'Installation has finished!' 600); then
                problem="no finished box"
            else
                look finished
                pressReturnAndWaitUntilGone "$finished" 'Installation has finished!' || problem="finished box not answered"
            fi
        fi
    fi

    if [ -n "$problem" ]; then
        import -window root "$out/run$run.png" 2> /dev/null
    fi

    for _ in $(seq 100); do
        kill -0 "$pid" 2> /dev/null || break
        sleep 0.1
    done

    if kill -0 "$pid" 2> /dev/null; then
        problem="${problem:-still running}"
        kill "$pid" 2> /dev/null
    fi

    wait "$pid"
    code=$?

    if [ -z "$problem" ]; then
        [ "$code" = 0 ] || problem="exit code $code"
        for f in "Program Files/VSTPlugins/Vantrel/Brivance.dll" "Program Files/Common Files/VST3/Vantrel/Brivance.vst3"; do
            [ -e "$root/wine/drive_c/$f" ] || problem="${problem:-missing $f}"
        done
    fi

    if [ -z "$problem" ]; then
        passed=$((passed + 1))
        echo "run $run: ok (${sizes[*]})"
    else
        failed=$((failed + 1))
        echo "run $run: FAILED: $problem (${sizes[*]}); screenshot $out/run$run.png, log $out/run$run.log"
        cp "$root/installer.log" "$out/run$run.log"
    fi

    chmod -R u+w "$root" 2> /dev/null
    rm -rf "$root"
done

echo "soak: $passed passed, $failed failed"
[ "$failed" = 0 ]
