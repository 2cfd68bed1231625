#!/usr/bin/env bash
# Builds Plugstall.exe, the 32-bit Windows installer, cross-compiled with MinGW-w64:
#   scripts/build-windows.sh [-DPLUGSTALL_PAYLOAD=/path/to/product.zip | -DPLUGSTALL_PRODUCT_DIR=/path/to/folder] [...]
# The result is $BUILD_DIR/Plugstall.exe (default build-windows32/). The tools that prepare the payload and
# the icons are built natively first, in $BUILD_DIR/host-tools. Prints the time of each stage.
# HOST_BUILD_DIR names another folder for the native host tools, so that two builds can share them.
# JOBS sets how many compile at once (default: every core).
# It is signed with a key in a token (-DPLUGSTALL_SIGN_PKCS11_MODULE=... -DPLUGSTALL_SIGN_KEY=pkcs11:...), by the
# command in the environment variable PLUGSTALL_SIGN_COMMAND, or from a PKCS#12 file (-DPLUGSTALL_SIGN_PKCS12=...);
# see "Signing" in the README.
set -euo pipefail
cd "$(dirname "$0")/.."
toolchain=cmake/WindowsToolchain.cmake
buildDir="${BUILD_DIR:-build-windows32}"
repo="$PWD"
[[ "$buildDir" = /* ]] || buildDir="$repo/$buildDir"
hostDir="${HOST_BUILD_DIR:-$buildDir/host-tools}"
[[ "$hostDir" = /* ]] || hostDir="$repo/$hostDir"

stageStart=$SECONDS
stage() {
    echo "== $1: $((SECONDS - stageStart)) s" >&2
    stageStart=$SECONDS
}

launcher=()
if command -v ccache > /dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    export CCACHE_NOHASHDIR=1 CCACHE_BASEDIR="$repo"
fi

# A payload, product folder or signing file given relative to where the command was started stays valid after
# the cd above.
args=()
for arg in "$@"; do
    case "$arg" in
        -DPLUGSTALL_PAYLOAD=*)
            payload="${arg#-DPLUGSTALL_PAYLOAD=}"
            [ -z "$payload" ] || [[ "$payload" = /* ]] || payload="$OLDPWD/$payload"
            args+=("-DPLUGSTALL_PAYLOAD=$payload") ;;
        -DPLUGSTALL_PRODUCT_DIR=*)
            productDir="${arg#-DPLUGSTALL_PRODUCT_DIR=}"
            [ -z "$productDir" ] || [[ "$productDir" = /* ]] || productDir="$OLDPWD/$productDir"
            args+=("-DPLUGSTALL_PRODUCT_DIR=$productDir") ;;
        -DPLUGSTALL_SIGN_PKCS12=* | -DPLUGSTALL_SIGN_PASSWORD_FILE=* | -DPLUGSTALL_SIGN_PKCS11_MODULE=* | -DPLUGSTALL_SIGN_CERTS=* \
        | -DPLUGSTALL_SIGN_PIN_FILE=* | -DPLUGSTALL_SIGN_CAFILE=*)
            file="${arg#*=}"
            [ -z "$file" ] || [[ "$file" = /* ]] || file="$OLDPWD/$file"
            args+=("${arg%%=*}=$file") ;;
        *) args+=("$arg") ;;
    esac
done

scripts/install-deps.sh windows
stage "packages"

# Host tools: a native configuration of the same project, without its tests.
mkdir -p "$hostDir"
cmake -S . -B "$hostDir" -DCMAKE_BUILD_TYPE=Debug -DPLUGSTALL_BUILD_TESTS=OFF "${launcher[@]}" > "$hostDir/configure.log" 2>&1 \
    || { cat "$hostDir/configure.log" >&2; exit 1; }
# Every payload is checked before it is embedded, so the check tool is a host tool too.
hostTools=(plugstall_pack plugstall_icon plugstall_check plugstall_run_from_swap)
cmake --build "$hostDir" --target "${hostTools[@]}" -j"${JOBS:-$(nproc)}"
stage "host tools"

cmake -S . -B "$buildDir" -DCMAKE_TOOLCHAIN_FILE="$repo/$toolchain" -DCMAKE_BUILD_TYPE=Release \
      -DPLUGSTALL_HOST_TOOLS="$hostDir" "${launcher[@]}" ${args[@]+"${args[@]}"}
stage "configure (libpng and libjpeg from source on the first run, JUCE copied and patched)"

cmake --build "$buildDir" --target plugstall_juce -j"${JOBS:-$(nproc)}"
stage "JUCE for Windows"

cmake --build "$buildDir" -j"${JOBS:-$(nproc)}"
stage "Plugstall.exe and the test programs"

echo "Built $buildDir/Plugstall.exe" >&2
