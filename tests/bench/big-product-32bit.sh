#!/usr/bin/env bash
# A product near the payload limit on 32-bit Windows: the 32-bit Plugstall.exe built around the sample product
# with a content library of MB of incompressible sample files (stored), run in a clean 32-bit Wine prefix
# (WINEARCH=win32) inside the emulated test guest (tests/wine/guest.sh) with the 2 GB of address space that
# 32-bit Windows gives it, from start to "Installation has finished!", with a row's folder dialog opened and
# cancelled on the way, after the sample product's start (build-windows32/Plugstall.exe) for comparison:
#
#   tests/bench/big-product-32bit.sh [MB]        (default 1580)
#
# Prints the room that a program with an image of that size has there (tests/bench/AddressSpace.c), the seconds until
# the window appears, the folder dialog, the installation's time, the installer's resident and peak memory, and
# whether every installed library file is whole. Not part of any test run: the guest is emulated, so it takes many minutes, and it needs
# several times the product in disk space. BENCH_DIR (default /tmp/plugstall-big32) holds the work; its
# Windows build folder and sample files are kept for the next run.
set -uo pipefail
cd "$(dirname "$0")/../.."
repo="$PWD"
mb="${1:-1580}"
bench="$(realpath -m "${BENCH_DIR:-/tmp/plugstall-big32}")"
hostTools="$repo/build-windows32/host-tools"
share="$bench/share"
fileMB=20
mkdir -p "$bench/library"
rm -rf "$share" "$bench/product"
mkdir -p "$share"

# The sample product with its library grown by <MB> of sample files, folders before what they hold.
"$hostTools/plugstall_pack" make-sample payload/sample "$bench/product" 1 > /dev/null || exit 1
mkdir -p "$bench/product/ContentLibrary/Samples"
for ((i = 0; i < (mb + fileMB - 1) / fileMB; ++i)); do
    name="$(printf 'Sample %04d.wav' "$i")"
    [ -f "$bench/library/$name" ] || head -c $((fileMB * 1000000)) /dev/urandom > "$bench/library/$name"
    ln -f "$bench/library/$name" "$bench/product/ContentLibrary/Samples/$name"
done
(cd "$bench/product/ContentLibrary" && md5sum Samples/*.wav > "$share/sums.md5")
python3 - "$bench/product" "$bench/product.zip" <<'EOF' || exit 1
import os, sys, zipfile
root, out = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(out, "w", zipfile.ZIP_STORED) as z:
    for folder, dirs, files in sorted(os.walk(root)):
        rel = os.path.relpath(folder, root).replace(os.sep, "/")
        if rel != ".":
            z.writestr(zipfile.ZipInfo(rel + "/", (2020, 1, 1, 0, 0, 0)), b"")
        for name in sorted(files):
            info = zipfile.ZipInfo((name if rel == "." else rel + "/" + name), (2020, 1, 1, 0, 0, 0))
            with open(os.path.join(folder, name), "rb") as source, z.open(info, "w") as target:
                while chunk := source.read(1 << 20):
                    target.write(chunk)
EOF

echo "building Plugstall.exe around $(stat -c %s "$bench/product.zip") bytes of payload ..." >&2
BUILD_DIR="$bench/build-windows32" HOST_BUILD_DIR="$hostTools" scripts/build-windows.sh \
    -DPLUGSTALL_PAYLOAD="$bench/product.zip" > "$bench/build.log" 2>&1 \
    || { echo "the build failed: $(grep -m3 -i 'error\|plugstall_check' "$bench/build.log")" >&2; exit 1; }
mv "$bench/build-windows32/Plugstall.exe" "$share/PlugstallBig.exe"
rm -f "$bench/product.zip"
cp "$repo/build-windows32/Plugstall.exe" "$share/PlugstallSample.exe" || { echo "no build-windows32/Plugstall.exe" >&2; exit 1; }
imageBytes=$((0x$(i686-w64-mingw32-objdump -p "$share/PlugstallBig.exe" | awk '/^SizeOfImage/ { print $2 }')))
i686-w64-mingw32-gcc -O2 -o "$share/plugstall_address_space.exe" tests/bench/AddressSpace.c || exit 1
i686-w64-mingw32-gcc -O2 -DIMAGE_BYTES="$imageBytes" -o "$share/plugstall_address_space_big.exe" tests/bench/AddressSpace.c \
    || exit 1

# 32-bit Windows gives every program 2 GB, large-address-aware or not (3 GB only with the /3GB boot switch);
# Wine gives a large-address-aware one 4 GB even in a 32-bit prefix. The copies run there have the flag cleared.
python3 - "$share/PlugstallBig.exe" "$share/PlugstallSample.exe" <<'EOF' || exit 1
import struct, sys
for name in sys.argv[1:]:
    with open(name, "r+b") as exe:
        exe.seek(0x3c)
        at = struct.unpack("<I", exe.read(4))[0] + 22
        exe.seek(at)
        flags = struct.unpack("<H", exe.read(2))[0]
        exe.seek(at)
        exe.write(struct.pack("<H", flags & ~0x20))
EOF
cp tests/wine/wine-env.sh "$share/"
cp tests/bench/big-product-32bit-guest.sh "$share/cases.sh"

echo "Plugstall.exe: $(stat -c %s "$share/PlugstallBig.exe") bytes; running it in the guest ..." >&2
tests/wine/guest.sh "$share"
cat "$share/results/summary.txt" 2> /dev/null || exit 1
echo "(screenshots and memory maps: $share/results)"
