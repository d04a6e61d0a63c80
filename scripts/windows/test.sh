#!/usr/bin/env bash
# Builds the Windows binaries (scripts/windows/build.sh) and runs their tests with CTest, every
# Windows program under wine (scripts/windows/wine-run.sh), on a headless Xvfb desktop of its own.
# The exit code is CTest's.
set -euo pipefail
cd "$(dirname "$0")/../.."

scripts/windows/build.sh

export WINEPREFIX="$PWD/build-win/wineprefix"

# One wine server for the whole run, started and stopped on this run's own display, so that no
# wine desktop process outlives the display it was started on.
xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" bash -c '
    wineserver -k 2>/dev/null || true
    scripts/windows/wine-run.sh cmd.exe /c exit 0 >/dev/null || true
    status=0
    ctest --test-dir build-win --output-on-failure -j2 || status=$?
    wineserver -k 2>/dev/null || true
    exit $status
'
