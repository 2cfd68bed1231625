#!/usr/bin/env bash
# Installs what is missing, builds, and starts the installer on the sample product. It installs into the
# Wine prefix ($WINEPREFIX, default ~/.wine) as a Windows build would inside that prefix.
set -euo pipefail
cd "$(dirname "$0")/.."
buildDir="${BUILD_DIR:-build}"

scripts/install-deps.sh
# The test command builds the same folder with the sanitizers; the installer to try is built without them.
# Only the installer itself: the build makes the tools it needs for it (the sample product's packer and the
# payload check) on the way, and leaves the tests and their fixtures to scripts/test.sh.
BUILD_TARGETS=Plugstall scripts/build.sh -DPLUGSTALL_SANITIZE=OFF "$@"

if [ -z "${DISPLAY:-}" ]; then
    echo "No DISPLAY: starting the installer on a virtual display (Xvfb :99)." >&2
    Xvfb :99 -screen 0 1280x1024x24 -nolisten tcp &
    trap 'kill $!' EXIT
    export DISPLAY=:99
    sleep 1
fi

"$buildDir/Plugstall"
