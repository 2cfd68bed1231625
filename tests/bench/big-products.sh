#!/usr/bin/env bash
# Big products: the 32-bit Plugstall.exe built around the sample product with a content library of N MB of
# incompressible sample files (stored), run under Wine in a fresh 64-bit prefix, beside unzip of the same ZIP,
# all in one run:
#
#   tests/bench/big-products.sh [MB|library ...]        (default: library 100 500 1000 1500)
#
# "library" is a content library as makers ship them instead: about 2,100 files (presets of 1-10 KB, samples of
# 100 KB-2 MB that do not compress, nested folders with spaces in their names), about 300 MB.
#
# The library is made of files of 20 MB each, so a size is rounded up to a multiple of 20 MB; its files are
# kept in BENCH_DIR for the next run. The sample product without a library comes first, as the measure of a
# small product's start. Not part of any test run: it takes many minutes and several times the largest product
# in disk space, which it frees as it goes.
#
# Each product runs RUNS rounds (default 3); a round is one installer's run and one unzip's run, in turns
# (the installer first in odd rounds, unzip first in even ones), and the table holds the medians of the rounds.
# Both sides do the same work from the same state:
#   - the installation (the confirmation of "Install Now!" to "Installation has finished!") reads the payload
#     from the program's own image, which its start-up check has already read, and checks every entry's CRC-32
#     as it writes; unzip reads the ZIP, which is read once before so that it too lies in the page cache, and
#     checks every CRC-32 as it writes. Neither reads from the disk.
#   - both write into a folder that does not exist yet, in the same fresh prefix (so on the same file system,
#     an overlay where mounting is allowed), each after a sync, so that neither pays for the other's writes
#     still going to the disk; neither waits for its own.
#   - the uninstallation (a second start's "Uninstall" confirmed to "Uninstallation has finished!") against
#     rm -rf of the folder unzip wrote, each after a sync.
# Wall seconds and CPU seconds (user + system of the process: the installer's over the same span, read from
# /proc; unzip's and rm's from the shell's time) stand side by side. Under Wine the installer's CPU seconds
# leave out the wineserver's.
# Besides: the payload's and the executable's sizes, the build's time (scripts/build-windows.sh with
# -DPLUGSTALL_PAYLOAD, once), the seconds the installer's integrity check takes (plugstall_integrity_benchmark,
# native, over the ZIP: cold, its pages first dropped from the cache as for a program just downloaded, and
# warm), the seconds from the start until the window appears (the check runs meanwhile), the installer
# process's peak resident memory, whether every installed library file is whole in every round, whether
# anything of the library is left after the uninstallation, and the load average (one minute) before the
# timed steps.
#
# BENCH_NATIVE=1 runs the Linux build of the installer (Release) instead of the Windows one under Wine, in a
# prefix folder of its own. The build column is then the native build's.
#
# BENCH_DIR (default /tmp/plugstall-big) holds the work; its build folders are kept between runs, so only the
# first run compiles JUCE. The host tools are shared with build-windows32/host-tools. JOBS (default 4) sets
# how many compile at once.
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1
repo="$PWD"
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(library 100 500 1000 1500)
bench="$(realpath -m "${BENCH_DIR:-/tmp/plugstall-big}")"
build="$bench/build-windows32"
native="$bench/build-linux"
hostTools="$repo/build-windows32/host-tools"
fileMB=20
mkdir -p "$bench"
runNative="${BENCH_NATIVE:-0}"
runs="${RUNS:-3}"
jobs="${JOBS:-4}"

launcher=()
if command -v ccache > /dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

# build_native <zip> [target...]: the Linux build in release around the ZIP.
build_native() {
    local zip="$1"
    shift
    cmake -S "$repo" -B "$native" -DCMAKE_BUILD_TYPE=Release -DPLUGSTALL_BUILD_TESTS=OFF -DPLUGSTALL_PAYLOAD="$zip" \
          "${launcher[@]}" > "$work/configure.log" 2>&1 && cmake --build "$native" --target "$@" -j"$jobs"
}

# shellcheck source=tests/wine/wine-env.sh
. tests/wine/wine-env.sh
work="$(mktemp -d "$bench/run.XXXXXX")"
xvfbPid=""
installerPid=""
cleanup() {
    [ -z "$installerPid" ] || kill "$installerPid" 2> /dev/null
    [ ! -d "$work/prefix" ] || drop_prefix "$work/prefix"
    [ -z "$xvfbPid" ] || kill "$xvfbPid" 2> /dev/null
    rm -rf "$work"
}
trap cleanup EXIT

start_display "$work/xvfb.log" || exit 1
if [ "$runNative" = 1 ]; then
    # The Linux build's prefix is only a folder: drive C and what Windows it stands for.
    mkdir -p "$bench/template-win64/drive_c"
    printf 'WINE REGISTRY Version 2\n\n#arch=win64\n' > "$bench/template-win64/system.reg"
else
    echo "making the 64-bit Wine prefix ..." >&2
    make_prefix "$bench/template-win64" win64 > /dev/null 2>&1 || [ -f "$bench/template-win64/system.reg" ] \
        || { echo "no Wine prefix: $(tail -3 "$bench/template-win64.log")" >&2; exit 1; }
fi

# The integrity check's own benchmark and the pack tool, native and in release.
echo "building the native tools ..." >&2
build_native "" plugstall_pack plugstall_integrity_benchmark > "$work/tools.log" 2>&1 \
    || { echo "the native tools did not build: $(tail -3 "$work/tools.log")" >&2; exit 1; }

# The sample product and one library of the largest size; each product takes the first files of it.
"$native/plugstall_pack" make-sample payload/sample "$work/sample" 1 > /dev/null || exit 1
largest=0
for mb in "${sizes[@]}"; do [ "$mb" = library ] || [ "$mb" -le "$largest" ] || largest=$mb; done
library="$bench/library-$fileMB"
mkdir -p "$library"
for ((i = 0; i < (largest + fileMB - 1) / fileMB; ++i)); do
    name="$library/$(printf 'Sample %04d.wav' "$i")"
    [ -f "$name" ] || head -c $((fileMB * 1000000)) /dev/urandom > "$name"
done

# make_zip <zip> <MB|library>: the sample product plus <MB> of the library, stored, every folder's entry first;
# or plus the library of about 2,100 files (presets deflated, samples stored).
make_zip() {
    python3 - "$work/sample" "$library" "$2" "$1" <<'EOF'
import os, random, sys, zipfile
sample, library, mb, out = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
if mb == "library":
    rng = random.Random(2098)
    with zipfile.ZipFile(out, "w", zipfile.ZIP_STORED) as z:
        def add(name, data=None, deflate=False):
            info = zipfile.ZipInfo(name, (2020, 1, 1, 0, 0, 0))
            info.external_attr = (0o40755 << 16) | 0x10 if data is None else 0o100644 << 16
            z.writestr(info, b"" if data is None else data, zipfile.ZIP_DEFLATED if deflate else zipfile.ZIP_STORED)
        for root, dirs, files in sorted(os.walk(sample)):
            rel = os.path.relpath(root, sample).replace(os.sep, "/")
            if rel != ".":
                add(rel + "/")
            for f in sorted(files):
                with open(os.path.join(root, f), "rb") as source:
                    add((f if rel == "." else rel + "/" + f), source.read())
        if not any(n == "ContentLibrary/" for n in z.namelist()):
            add("ContentLibrary/")
        for bank in ("Factory Presets", "Artist Presets", "Legacy Presets"):
            add("ContentLibrary/%s/" % bank)
            for kind in ("Halls and Rooms", "Plates and Springs", "Special Effects", "Vocals"):
                add("ContentLibrary/%s/%s/" % (bank, kind))
                for i in range(107):
                    size = rng.randint(1000, 10000)
                    add("ContentLibrary/%s/%s/%s %d.vtl3" % (bank, kind, kind, i + 1),
                        (('<param id="%d" value="0.5"/>' % i) * (size // 25 + 1)).encode()[:size], True)
        add("ContentLibrary/Drum Samples/")
        for kit in ("Acoustic Kit", "Brush Kit", "Electronic Kit", "Vintage Kit", "Room Kit", "Dry Kit"):
            add("ContentLibrary/Drum Samples/%s/" % kit)
            for piece in ("Kick", "Snare", "Tom", "Hi-Hat", "Ride", "Crash", "Clap", "Shaker"):
                for velocity in range(1, 17):
                    size = rng.randint(500000, 2000000) if rng.randint(0, 7) == 0 else rng.randint(100000, 400000)
                    name = "ContentLibrary/Drum Samples/%s/%s v%d" % (kit, piece, velocity)
                    add(name + (".flac" if velocity % 2 == 0 else ".wav"), os.urandom(size))
                    if velocity == 1:
                        add(name + ".xml", ('<sample piece="%s"/>' % piece).encode(), True)
    sys.exit(0)
mb = int(mb)
items = []
for root, dirs, files in os.walk(sample):
    rel = os.path.relpath(root, sample)
    if rel != ".":
        items.append((rel.replace(os.sep, "/") + "/", None))
    items += [((os.path.join(rel, f) if rel != "." else f).replace(os.sep, "/"), os.path.join(root, f)) for f in files]
if mb > 0:
    if not any(name == "ContentLibrary/" for name, _ in items):
        items.append(("ContentLibrary/", None))
    items.append(("ContentLibrary/Samples/", None))
    total = 0
    for f in sorted(os.listdir(library)):
        if total >= mb * 1000000:
            break
        items.append(("ContentLibrary/Samples/" + f, os.path.join(library, f)))
        total += os.path.getsize(os.path.join(library, f))
items.sort(key=lambda item: item[0])
with zipfile.ZipFile(out, "w", zipfile.ZIP_STORED) as z:
    for name, path in items:
        info = zipfile.ZipInfo(name, (2020, 1, 1, 0, 0, 0))
        info.external_attr = (0o40755 << 16) | 0x10 if path is None else 0o100644 << 16
        if path is None:
            z.writestr(info, b"")
        else:
            with open(path, "rb") as source, z.open(info, "w", force_zip64=False) as target:
                while chunk := source.read(1 << 20):
                    target.write(chunk)
EOF
}

# The window of a program: from cases.sh's way of finding it once Wine has given it its full size.
wait_window() { # <title> <seconds>: the X window, once visible at its full size
    local deadline=$((SECONDS + $2)) id WIDTH HEIGHT
    while [ $SECONDS -lt $deadline ]; do
        id="$(xdotool search --onlyvisible --name "^$1\$" 2> /dev/null | tail -n 1)"
        if [ -n "$id" ] && eval "$(xdotool getwindowgeometry --shell "$id" 2> /dev/null)" \
           && [ "${WIDTH:-0}" -gt 200 ] && [ "${HEIGHT:-0}" -gt 100 ]; then
            echo "$id"
            return 0
        fi
        sleep 0.1
    done
    return 1
}
click_client() { # <window> <x> <y> in the 800 x 600 client area, which Wine draws at the bottom centre
    local WIDTH HEIGHT border
    eval "$(xdotool getwindowgeometry --shell "$1")"
    border=$(((WIDTH - 800) / 2))
    xdotool windowfocus --sync "$1" 2> /dev/null
    xdotool mousemove --window "$1" $((border + $2)) $((HEIGHT - 600 - border + $3)) click 1
}
press_return() { # <window>
    xdotool windowfocus --sync "$1" 2> /dev/null
    xdotool key Return
}
now() { date +%s.%N; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }

# The installer's own process under Wine, by the name of the copy made for this run.
installer_process() {
    pgrep '^PlugstallBench' | head -n 1
}

clockTick=$(getconf CLK_TCK)
# cpu_seconds <pid>: the user and system seconds of the process so far, every thread's.
cpu_seconds() {
    awk -v tick="$clockTick" '{ sub(/^.*\) /, ""); split($0, f, " "); printf "%.3f", (f[12] + f[13]) / tick }' "/proc/$1/stat"
}
load_now() { cut -d ' ' -f 1 /proc/loadavg; }
# timed <wall var> <cpu var> <command...>: the command's wall seconds and its user + system seconds.
timed() {
    local out TIMEFORMAT='%3R %3U %3S'
    out="$({ time "${@:3}" > /dev/null 2>&1; } 2>&1)"
    printf -v "$1" '%s' "$(awk '{ print $1 }' <<< "$out")"
    printf -v "$2" '%s' "$(awk '{ printf "%.3f", $2 + $3 }' <<< "$out")"
}
# median <format> <value...>: the median of the values that are figures, "-" when there is none.
median() {
    local format="$1"
    shift
    printf '%s\n' "$@" | grep -E '^[0-9.]+$' | sort -g \
        | awk -v format="$format" '{ a[NR] = $1 }
              END { if (NR == 0) print "-"; else printf format, (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'
}

start_installer() {
    if [ "$runNative" = 1 ]; then
        WINEPREFIX="$work/prefix" HOME="$work/home" "$exe" > "$work/installer.out" 2>&1 &
    else
        WINEPREFIX="$work/prefix" "$wine32" cmd /c 'C:\run.bat' "Z:${exe//\//\\}" > "$work/installer.out" 2>&1 &
    fi
    installerPid=$!
}
end_installer() {
    for _ in $(seq 300); do kill -0 "$installerPid" 2> /dev/null || break; sleep 0.2; done
    if [ "$runNative" = 1 ]; then
        kill "$installerPid" 2> /dev/null
    else
        WINEPREFIX="$work/prefix" "$wineserver" -k 2> /dev/null
    fi
    installerPid=""
}

# run_installer <install|uninstall>: a start of the program, to the end box of an installation or an
# uninstallation; sets stepWall and stepCpu (from the confirmation to the end box), windowSeconds and peak.
run_installer() {
    local began window box endBox pid cpuBefore x=597 y=550 confirm='Please confirm the installation settings:'
    local finished='Installation has finished!'
    [ "$1" = install ] || { x=745 y=90 confirm='Uninstalling: ' finished='Uninstallation has finished!'; }
    stepWall="-" stepCpu="-" windowSeconds="-" peak="-"
    cat "$exe" > /dev/null # its image in the page cache, as the ZIP is for unzip
    began=$(now)
    start_installer
    if window="$(wait_window Plugstall 600)"; then
        windowSeconds=$(seconds "$began" "$(now)")
        sleep 2
        click_client "$window" 597 550 # "I Agree"
        box=""
        for _ in $(seq 60); do
            sleep 2
            click_client "$window" "$x" "$y" # "Install Now!" or "Uninstall", once the rows have their folders
            box="$(wait_window "$confirm" 3)" && break
        done
        pid="$(installer_process)"
        if [ -n "$box" ] && [ -n "$pid" ]; then
            sync
            sleep 1
            loads+=("$(load_now)")
            cpuBefore=$(cpu_seconds "$pid")
            began=$(now)
            press_return "$box"
            if endBox="$(wait_window "$finished" 1200)"; then
                stepWall=$(seconds "$began" "$(now)")
                stepCpu=$(awk -v a="$cpuBefore" -v b="$(cpu_seconds "$pid")" 'BEGIN { printf "%.3f", b - a }')
                peak=$(awk '/^VmHWM/ { printf "%d", $2 / 1024 }' "/proc/$pid/status")
                press_return "$endBox"
            fi
        fi
    fi
    end_installer
}

# installer_side: installation, the check of what it wrote, uninstallation, and what is left.
installer_side() {
    local installed="$work/prefix/drive_c/ProgramData/Vantrel/Brivance/Library.Brivance" count whole="-" left="-"
    run_installer install
    instW+=("$stepWall") instC+=("$stepCpu") winS+=("$windowSeconds") peaks+=("$peak")
    # Every library file whole: the sample's own ones and each sample file, compared with their sources.
    if [ "$stepWall" != "-" ] && [ "$mb" = library ]; then
        rm -rf "$work/check"
        unzip -q "$zip" 'ContentLibrary/*' -d "$work/check"
        diff -r "$work/check/ContentLibrary" "$installed" > "$work/diff.txt" 2>&1 && whole="whole" || whole="DIFFERENT"
        rm -rf "$work/check"
    elif [ "$stepWall" != "-" ]; then
        whole="whole"
        diff -rq -x Samples "$work/sample/ContentLibrary" "$installed" > "$work/diff.txt" 2>&1 || whole="DIFFERENT"
        count=0
        for file in "$installed/Samples/"*; do
            [ -f "$file" ] || continue
            cmp -s "$file" "$library/$(basename "$file")" || whole="DIFFERENT"
            count=$((count + 1))
        done
        [ "$count" -eq $(((mb + fileMB - 1) / fileMB)) ] || whole="MISSING ($count files)"
    fi
    wholes+=("$whole")
    # A second start of the same program uninstalls.
    if [ "$stepWall" != "-" ]; then
        run_installer uninstall
        uniW+=("$stepWall") uniC+=("$stepCpu")
        [ -e "$installed" ] && left="$(find "$installed" -type f | wc -l) files" || left="nothing"
    fi
    lefts+=("$left")
}

# unzip_side: unzip of the same ZIP into the same prefix, then rm -rf of what it wrote.
unzip_side() {
    local target="$work/prefix/drive_c/Unzipped" wall cpu
    cat "$zip" > /dev/null
    sync
    loads+=("$(load_now)")
    timed wall cpu unzip -q "$zip" -d "$target"
    unzW+=("$wall") unzC+=("$cpu")
    sync
    loads+=("$(load_now)")
    timed wall cpu rm -rf "$target"
    rmW+=("$wall") rmC+=("$cpu")
}

# all_same <value...>: the value when every one is the same, else every one.
all_same() {
    local first="$1" value
    for value in "$@"; do [ "$value" = "$first" ] || { local IFS=/; echo "$*"; return; }; done
    echo "$first"
}

row() { printf '%-8s %7s %7s %7s %6s %6s %6s | %7s %6s | %7s %6s | %9s %6s | %7s %6s | %7s %-7s %-7s %5s\n' "$@"; }
row "" "payload" "exe" "build" "check" "check" "window" "install" "" "unzip" "" "uninstall" "" "rm -rf" "" "peak" "" "" ""
row product MB MB s "cold s" "warm s" s wall cpu wall cpu wall cpu wall cpu MB files left load
loadsAll=()
for mb in 0 "${sizes[@]}"; do
    case "$mb" in
        library) label="library" ;;
        0) label="sample" ;;
        *) label="+$mb MB" ;;
    esac
    zip="$work/product-$mb.zip"
    make_zip "$zip" "$mb" || { echo "$label: cannot make the ZIP" >&2; continue; }

    began=$(now)
    if [ "$runNative" = 1 ]; then
        build_native "$zip" Plugstall > "$work/build.log" 2>&1 \
            || { echo "$label: the build failed: $(grep -m3 -i 'error\|plugstall_check' "$work/build.log")" >&2; rm -f "$zip"; continue; }
        exe="$work/PlugstallBench"
        cp "$native/Plugstall" "$exe"
    else
        JOBS="$jobs" BUILD_DIR="$build" HOST_BUILD_DIR="$hostTools" scripts/build-windows.sh -DPLUGSTALL_PAYLOAD="$zip" > "$work/build.log" 2>&1 \
            || { echo "$label: the build failed: $(grep -m3 -i 'error\|plugstall_check' "$work/build.log")" >&2; rm -f "$zip"; continue; }
        exe="$work/PlugstallBench.exe"
        mv "$build/Plugstall.exe" "$exe"
    fi
    buildSeconds=$(seconds "$began" "$(now)")

    instW=() instC=() unzW=() unzC=() uniW=() uniC=() rmW=() rmC=() winS=() peaks=() loads=() colds=() warms=()
    wholes=() lefts=()
    for ((round = 1; round <= runs; ++round)); do
        # The check over the ZIP, cold and warm; the installer reads the same bytes from its own image. The
        # ZIP just written has pages still going to the disk, which the cache keeps until they are written.
        sync
        read -r cold warm < <("$native/plugstall_integrity_benchmark" "$zip" | awk 'NR == 2 { print ($5 == "sound") ? $2 " " $3 : "damaged damaged" }')
        colds+=("${cold:--}") warms+=("${warm:--}")

        clean_prefix "$bench/template-win64" "$work/prefix"
        rm -rf "${work:?}/home"
        mkdir -p "$work/home"
        [ "$runNative" = 1 ] \
            || printf '@echo off\r\nstart "" /wait "%%~1"\r\necho PLUGSTALL_EXIT=%%ERRORLEVEL%%\r\n' > "$work/prefix/drive_c/run.bat"
        if ((round % 2)); then
            installer_side
            unzip_side
        else
            unzip_side
            installer_side
        fi
        drop_prefix "$work/prefix"
    done
    loadsAll+=("${loads[@]}")

    row "$label" "$(awk -v b="$(stat -c %s "$zip")" 'BEGIN { printf "%.1f", b / 1e6 }')" \
           "$(awk -v b="$(stat -c %s "$exe")" 'BEGIN { printf "%.1f", b / 1e6 }')" "$(printf '%.0f' "$buildSeconds")" \
           "$(median %.2f "${colds[@]}")" "$(median %.2f "${warms[@]}")" "$(median %.2f "${winS[@]}")" \
           "$(median %.2f "${instW[@]}")" "$(median %.2f "${instC[@]}")" "$(median %.2f "${unzW[@]}")" \
           "$(median %.2f "${unzC[@]}")" "$(median %.2f "${uniW[@]}")" "$(median %.2f "${uniC[@]}")" \
           "$(median %.2f "${rmW[@]}")" "$(median %.2f "${rmC[@]}")" "$(median %d "${peaks[@]}")" \
           "$(all_same "${wholes[@]}")" "$(all_same "${lefts[@]}")" "$(median %.2f "${loads[@]}")"
    rm -f "$zip" "$exe"
done
printf '\nmedians of %d rounds, %d cores; load average (1 min) before the timed steps: %s to %s\n' "$runs" "$(nproc)" \
       "$(printf '%s\n' "${loadsAll[@]}" | sort -g | head -n 1)" "$(printf '%s\n' "${loadsAll[@]}" | sort -g | tail -n 1)"
