#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need. Safe to run again.
set -euo pipefail

"$(dirname "$0")/apt-ensure.sh" \
    cmake ninja-build g++ pkg-config ccache bc \
    juce-modules-source \
    libgtest-dev \
    libx11-dev libxext-dev libxcomposite-dev libxrandr-dev libxinerama-dev libxcursor-dev libfreetype-dev \
    xvfb xauth fonts-dejavu-core \
    zam-plugins libgl1-mesa-dri \
    nodejs
