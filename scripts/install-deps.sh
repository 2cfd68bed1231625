#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Plugstall need (as root, or with sudo).
# Each list holds every program its stage calls, so that a stage run alone on a new machine finds them all:
# the first list serves scripts/run.sh and the Linux tests (scripts/test.sh), the others are added by the
# stages named below.
set -euo pipefail

packages=(
    cmake g++ make pkg-config
    git                        # the build's moment is the last commit's (cmake/SourceDate.cmake), and a test checks it
    ccache                     # build folders (tests, host tools, release checks) share compiled JUCE
    dpkg-dev                   # dpkg-deb unpacks the build's own JUCE 7.0.5 (cmake/PinnedJuce.cmake)
    # What JUCE 7.0.5's modules compile and link against, by name: never the machine's own JUCE package, which
    # may be another version (Debian 13's is JUCE 8) and is left as it is.
    libfreetype-dev libpng-dev libjpeg-dev zlib1g-dev
    libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev libxrender-dev libxcomposite-dev
    libgtest-dev               # the tests
    xvfb xdotool x11-utils     # a display for the window, and a hand for its buttons (xprop, xwininfo)
    openbox                    # a window manager, for the keyboard-only test: focus as users get it
    imagemagick                # import: screenshots, where the tests read the focus outline (also the Wine cases')
    fonts-dejavu-core          # JUCE draws no text without a font
    unzip                      # the installation benchmark compares with it
    time                       # /usr/bin/time -v: the packing benchmark's peak memory (tests/bench/pack.sh)
    llvm                       # llvm-symbolizer, for readable sanitizer reports
    lld                        # links the test build's many fixture installers quickly
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

# "scripts/install-deps.sh wine" installs only what running Plugstall.exe under this machine's Wine needs (the
# maker's smoke test, scripts/smoke-test.sh), nothing to build with.
winePackages=(
    wine wine32:i386 wine64
    libgl1:i386 libgl1-mesa-dri:i386 libglx-mesa0:i386
    libxrender1:i386 libxrandr2:i386 libxi6:i386 libxcursor1:i386 libxinerama1:i386
    libxcomposite1:i386 libxfixes3:i386 libxext6:i386 libxxf86vm1:i386
    xvfb xdotool x11-utils imagemagick fonts-dejavu-core
    unzip                      # the smoke test reads the payload inside Plugstall.exe
    osslsigncode openssl       # and checks its signature
)

# "scripts/install-deps.sh windows" adds what the Windows build and its tests under Wine need.
windowsPackages=(
    g++-mingw-w64-i686-posix binutils-mingw-w64-i686 mingw-w64-i686-dev
    icoutils                   # wrestool and icotool: the test reads the resources of the .exe
    libz-mingw-w64-dev         # zlib for the Windows target; libpng and libjpeg are built from source
    dpkg-dev                   # dpkg-source unpacks those (Debian 12's sources, cmake/WindowsDeps.cmake)
    patch                      # JUCE's modules are patched for the MinGW build (cmake/juce-patches)
    xauth                      # xvfb-run, for the release test's own display
    osslsigncode openssl       # Authenticode signing of Plugstall.exe, and the release tests' throwaway certificates
    libengine-pkcs11-openssl   # signing with a key in a token, an HSM or a cloud KMS (PKCS#11)
    softhsm2 opensc            # the release tests' token, and pkcs11-tool (also reads a certificate from a token)
    python3                    # the release tests' local timestamp server
    "${winePackages[@]}"
)

# "scripts/install-deps.sh fuzz" adds clang and libFuzzer, for the long fuzzing runs (scripts/fuzz.sh).
fuzzPackages=(clang libclang-rt-dev)

# "scripts/install-deps.sh guest" adds what the emulated test guest needs, on machines whose kernel runs no
# 32-bit code (tests/wine/guest.sh).
guestPackages=(qemu-system-x86 qemu-utils debootstrap e2fsprogs)

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
needUpdate=0

if [ "${1:-}" = windows ]; then
    # Wine's 32-bit half comes from the i386 architecture.
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        $sudo dpkg --add-architecture i386
        needUpdate=1
    fi
    for p in "${windowsPackages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
fi

if [ "${1:-}" = wine ]; then
    missing=()
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        $sudo dpkg --add-architecture i386
        needUpdate=1
    fi
    for p in "${winePackages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
fi

if [ "${1:-}" = guest ]; then
    for p in "${guestPackages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
fi

if [ "${1:-}" = fuzz ]; then
    for p in "${fuzzPackages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
fi

if [ ${#missing[@]} -gt 0 ] || [ "$needUpdate" = 1 ]; then
    $sudo apt-get update -qq
fi

if [ ${#missing[@]} -gt 0 ]; then
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
