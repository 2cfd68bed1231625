#!/usr/bin/env bash
# Big products: the 32-bit Plugstall.exe built around the sample product with a content library of N MB of
# incompressible sample files (stored), each run under Wine in a fresh 64-bit prefix, all in one run:
#
#   tests/bench/big-products.sh [MB|library ...]        (default: library 100 500 1000 1500)
#
# "library" is a content library as makers ship them instead: about 2,100 files (presets of 1-10 KB, samples of
# 100 KB-2 MB that do not compress, nested folders with spaces in their names), about 300 MB.
#
# The library is made of files of 20 MB each, so a size is rounded up to a multiple of 20 MB; its files are
# kept in BENCH_DIR for the next run. The sample product without a library comes first, as the measure of a
# small product's start. Prints per product the payload's and the executable's sizes, the build's time
# (scripts/build-windows.sh with -DPLUGSTALL_PAYLOAD), the seconds the installer's integrity check takes to
# read the payload (plugstall_integrity_benchmark, native, the ZIP read from the disk as a program just
# downloaded is), the seconds from the start until the window appears (the check runs meanwhile), the
# installation's time (the confirmation to "Installation has finished!"), unzip's time for the same ZIP, the
# installer process's peak resident memory, whether every installed library file is whole, then a second start's
# uninstallation ("Uninstall" confirmed to "Uninstallation has finished!") against rm -rf of the unzipped
# folder, and whether anything of the library is left. Not part of
# any test run: it takes many minutes and several times the largest product in disk space, which it frees as
# it goes.
#
# BENCH_NATIVE=1 runs the Linux build of the installer (Release) instead of the Windows one under Wine, in a
# prefix folder of its own: for machines whose kernel runs no 32-bit code, where Wine cannot start
# Plugstall.exe. The build column is then the native build's.
#
# BENCH_DIR (default /tmp/plugstall-big) holds the work; its build folders are kept between runs, so only the
# first run compiles JUCE. The host tools are shared with build-windows32/host-tools.
set -uo pipefail
cd "$(dirname "$0")/../.."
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

launcher=()
if command -v ccache > /dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

# build_native <zip> [target...]: the Linux build in release around the ZIP.
build_native() {
    local zip="$1"
    shift
    cmake -S "$repo" -B "$native" -DCMAKE_BUILD_TYPE=Release -DPLUGSTALL_BUILD_TESTS=OFF -DPLUGSTALL_PAYLOAD="$zip" \
          "${launcher[@]}" > "$work/configure.log" 2>&1 && cmake --build "$native" --target "$@" -j"$(nproc)"
}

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
# dropFromCache <file>: its pages out of the system's cache (only this file's; no rights needed).
dropFromCache() { dd if="$1" iflag=nocache count=0 status=none 2> /dev/null; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", b - a }'; }

# The installer's own process under Wine, by the name of the copy made for this run.
installer_process() {
    pgrep '^PlugstallBench' | head -n 1
}

printf '%-10s %15s %15s %8s %8s %8s %9s %8s %10s %-9s %11s %8s  %s\n' product payload installer "build s" "check s" \
       "window s" "install s" "unzip s" "peak MB" "files" "uninstall s" "rm -rf s" "left"
for mb in 0 "${sizes[@]}"; do
    label="sample"
    [ "$mb" = library ] && label="library" || { [ "$mb" -eq 0 ] || label="+$mb MB"; }
    zip="$work/product-$mb.zip"
    make_zip "$zip" "$mb" || { echo "$label: cannot make the ZIP" >&2; continue; }

    began=$(now)
    if [ "$runNative" = 1 ]; then
        build_native "$zip" Plugstall > "$work/build.log" 2>&1 \
            || { echo "$label: the build failed: $(grep -m3 -i 'error\|plugstall_check' "$work/build.log")" >&2; rm -f "$zip"; continue; }
        exe="$work/PlugstallBench"
        cp "$native/Plugstall" "$exe"
    else
        BUILD_DIR="$build" HOST_BUILD_DIR="$hostTools" scripts/build-windows.sh -DPLUGSTALL_PAYLOAD="$zip" > "$work/build.log" 2>&1 \
            || { echo "$label: the build failed: $(grep -m3 -i 'error\|plugstall_check' "$work/build.log")" >&2; rm -f "$zip"; continue; }
        exe="$work/PlugstallBench.exe"
        mv "$build/Plugstall.exe" "$exe"
    fi
    buildSeconds=$(seconds "$began" "$(now)")

    # The check over the ZIP read from the disk; the installer reads the same bytes from its own image.
    checkSeconds="$("$native/plugstall_integrity_benchmark" "$zip" | awk 'NR == 2 { print ($5 == "sound") ? $2 : "damaged" }')"

    rm -rf "$work/unzipped"
    began=$(now)
    unzip -q "$zip" -d "$work/unzipped"
    unzipSeconds=$(seconds "$began" "$(now)")
    began=$(now)
    rm -rf "$work/unzipped"
    rmSeconds=$(seconds "$began" "$(now)")

    # The program's pages come from the disk, as they do for a program just downloaded.
    dropFromCache "$exe"
    clean_prefix "$bench/template-win64" "$work/prefix"
    if [ "$runNative" = 1 ]; then
        rm -rf "$work/home"
        mkdir -p "$work/home"
        began=$(now)
        WINEPREFIX="$work/prefix" HOME="$work/home" "$exe" > "$work/installer.out" 2>&1 &
    else
        printf '@echo off\r\nstart "" /wait "%%~1"\r\necho PLUGSTALL_EXIT=%%ERRORLEVEL%%\r\n' > "$work/prefix/drive_c/run.bat"
        began=$(now)
        WINEPREFIX="$work/prefix" "$wine32" cmd /c 'C:\run.bat' "Z:${exe//\//\\}" > "$work/installer.out" 2>&1 &
    fi
    installerPid=$!
    window="" windowSeconds="-" installSeconds="-" peak="-" whole="-"
    if window="$(wait_window Plugstall 600)"; then
        windowSeconds=$(seconds "$began" "$(now)")
        sleep 2
        click_client "$window" 597 550 # "I Agree"
        box=""
        for _ in $(seq 60); do
            sleep 2
            click_client "$window" 597 550 # "Install Now!", once the rows have their folders
            box="$(wait_window 'Please confirm the installation settings:' 3)" && break
        done
        if [ -n "$box" ]; then
            sleep 1
            began=$(now)
            press_return "$box"
            if done="$(wait_window 'Installation has finished!' 1200)"; then
                installSeconds=$(seconds "$began" "$(now)")
                pid="$(installer_process)"
                [ -z "$pid" ] || peak=$(awk '/^VmHWM/ { printf "%d", $2 / 1024 }' "/proc/$pid/status")
                press_return "$done"
            fi
        fi
    fi
    for _ in $(seq 300); do kill -0 "$installerPid" 2> /dev/null || break; sleep 0.2; done
    if [ "$runNative" = 1 ]; then
        kill "$installerPid" 2> /dev/null
    else
        WINEPREFIX="$work/prefix" "$wineserver" -k 2> /dev/null
    fi
    installerPid=""

    # Every library file whole: the sample's own ones and each sample file, compared with their sources.
    installed="$work/prefix/drive_c/ProgramData/Vantrel/Brivance/Library.Brivance"
    if [ "$installSeconds" != "-" ] && [ "$mb" = library ]; then
        rm -rf "$work/unzipped"
        unzip -q "$zip" 'ContentLibrary/*' -d "$work/unzipped"
        diff -r "$work/unzipped/ContentLibrary" "$installed" > "$work/diff.txt" 2>&1 && whole="whole" || whole="DIFFERENT"
        rm -rf "$work/unzipped"
    elif [ "$installSeconds" != "-" ]; then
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

    # A second start of the same program uninstalls: "Uninstall", confirmed, to "Uninstallation has finished!".
    uninstallSeconds="-" left="-"
    if [ "$installSeconds" != "-" ]; then
        if [ "$runNative" = 1 ]; then
            WINEPREFIX="$work/prefix" HOME="$work/home" "$exe" > "$work/installer.out" 2>&1 &
        else
            WINEPREFIX="$work/prefix" "$wine32" cmd /c 'C:\run.bat' "Z:${exe//\//\\}" > "$work/installer.out" 2>&1 &
        fi
        installerPid=$!
        if window="$(wait_window Plugstall 600)"; then
            sleep 2
            click_client "$window" 597 550 # "I Agree"
            box=""
            for _ in $(seq 60); do
                sleep 2
                click_client "$window" 745 90 # "Uninstall", once the rows have their folders
                box="$(wait_window 'Uninstalling: ' 3)" && break
            done
            if [ -n "$box" ]; then
                sleep 1
                began=$(now)
                press_return "$box"
                if done="$(wait_window 'Uninstallation has finished!' 1200)"; then
                    uninstallSeconds=$(seconds "$began" "$(now)")
                    press_return "$done"
                fi
            fi
        fi
        for _ in $(seq 300); do kill -0 "$installerPid" 2> /dev/null || break; sleep 0.2; done
        if [ "$runNative" = 1 ]; then
            kill "$installerPid" 2> /dev/null
        else
            WINEPREFIX="$work/prefix" "$wineserver" -k 2> /dev/null
        fi
        installerPid=""
        [ -e "$installed" ] && left="$(find "$installed" -type f | wc -l) files" || left="nothing"
    fi

    printf '%-10s %15s %15s %8s %8s %8s %9s %8s %10s %-9s %11s %8s  %s\n' "$label" "$(stat -c %s "$zip")" "$(stat -c %s "$exe")" \
           "$buildSeconds" "${checkSeconds:--}" "$windowSeconds" "$installSeconds" "$unzipSeconds" "$peak" "$whole" \
           "$uninstallSeconds" "$rmSeconds" "$left"
    drop_prefix "$work/prefix"
    rm -f "$zip" "$exe"
done
