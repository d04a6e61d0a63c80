#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need. Safe to run again.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config ccache
    juce-modules-source            # JUCE 7 modules and their CMake support
    libgtest-dev
    libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev libfreetype-dev
    xvfb xauth fonts-dejavu-core   # a headless desktop with a font for the editors' text
    zam-plugins libgl1-mesa-dri    # third-party plug-ins for the tests, with OpenGL in software
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ "${#missing[@]}" -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo_cmd=""
    [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
    $sudo_cmd apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
