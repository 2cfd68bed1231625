#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Plugstall need (as root, or with sudo).
set -euo pipefail

packages=(
    cmake g++ make pkg-config
    juce-modules-source        # JUCE 7.0.5 modules and its CMake package
    libgtest-dev               # the tests
    xvfb xdotool x11-utils     # a display for the window, and a hand for its buttons
    fonts-dejavu-core          # JUCE draws no text without a font
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
